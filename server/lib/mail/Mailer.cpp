/*
 * Builds a plain-text mail as one complete message, headers and CRLF line ends included, and hands
 * it on in one of two ways. Send picks the way: with an empty SMTP URL the message is written to a
 * file, otherwise libcurl pulls it through a read callback. Both ways block until they are done
 * and report failure by throwing. The settings are the only state, and sending only reads them.
 */
#include "mail/Mailer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/base/Crypto.h"

namespace citydrive::server {

namespace {

constexpr long kSmtpTimeoutSeconds = 30;

// The address part of "Name <address>", for the envelope.
std::string EnvelopeAddress(const std::string& from) {
    const auto open = from.find('<');
    const auto close = from.rfind('>');
    if (open != std::string::npos && close != std::string::npos && close > open) {
        return from.substr(open, close - open + 1);
    }
    return "<" + from + ">";
}

struct Upload {
    // A reference, not a copy: the message must outlive the transfer.
    const std::string& text;
    std::size_t sent = 0;
};

// libcurl calls this repeatedly; each call hands over at most size * count bytes and moves `sent`
// on. Once everything is sent, n is 0, which libcurl takes as the end of the mail.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, upload->text.size() - upload->sent);
    upload->text.copy(buffer, n, upload->sent);
    upload->sent += n;
    return n;
}

}  // namespace

Mailer::Mailer(MailSettings settings) : settings_(std::move(settings)) {}

std::string Mailer::Message(const std::string& to, const std::string& subject,
                            const std::string& text) const {
    char date[64];
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // Broken down as UTC, to match the fixed +0000 in the format below.
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    std::string body;
    // Mail lines end in CRLF, so each bare line feed of the text is widened.
    for (const char c : text) {
        body += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return "Date: " + std::string(date) + "\r\nFrom: " + settings_.from + "\r\nTo: <" + to +
           ">\r\nSubject: " + subject +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body +
           "\r\n";
}

void Mailer::Send(const std::string& to, const std::string& subject,
                  const std::string& text) const {
    const std::string message = Message(to, subject, text);
    if (settings_.smtpUrl.empty()) {
        WriteFile(message);
    } else {
        SendSmtp(to, message);
    }
}

void Mailer::SendSmtp(const std::string& to, const std::string& message) const {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        throw std::runtime_error("cannot start a mail transfer");
    }
    Upload upload{message};
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + to + ">").c_str());
    const std::string from = EnvelopeAddress(settings_.from);
    curl_easy_setopt(curl, CURLOPT_URL, settings_.smtpUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    // libcurl does not copy this list, so it may be freed only after the transfer.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // A relay that offers STARTTLS gets it; smtps:// demands TLS throughout.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kSmtpTimeoutSeconds);
    // Timeouts must not rely on signals, which do not mix with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(curl);
    // Released before the result is looked at, so that the throw below leaks nothing.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        throw std::runtime_error(std::string("the mail relay refused the mail: ") +
                                 curl_easy_strerror(result));
    }
}

void Mailer::WriteFile(const std::string& message) const {
    std::filesystem::create_directories(settings_.folder);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The random part separates mails of the same millisecond; should the name exist all the same,
    // O_EXCL makes the open fail instead of overwriting that mail.
    const auto path =
        settings_.folder / (std::to_string(millis) + "-" + crypto::RandomAlphanumeric(8) + ".eml");
    // The mail holds a live reset link: only the server's user may read it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot write a mail into " + settings_.folder.string());
    }
    std::size_t written = 0;
    // write() may take only part of the bytes, so each round goes on where the last one stopped.
    while (written < message.size()) {
        const ssize_t n = ::write(fd, message.data() + written, message.size() - written);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write a mail into " + settings_.folder.string());
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace citydrive::server
