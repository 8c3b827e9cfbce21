#pragma once
#include <filesystem>
#include <string>

namespace citydrive::server {

struct MailSettings {
    // smtp://relay:25 or smtps://relay:465; empty: mail goes to `folder`.
    std::string smtpUrl;
    std::string from = "citydrive <no-reply@citydrive.invalid>";
    // Development default: each mail a file here, readable by its owner only.
    std::filesystem::path folder;
};

// Sends the backend's mails (password resets): through an SMTP relay with
// libcurl when one is configured, otherwise as files in a mail folder.
class Mailer {
  public:
    explicit Mailer(MailSettings settings);

    // Throws std::runtime_error when the mail could not be handed on. The
    // address has passed the e-mail rules, so it brings no line break.
    void Send(const std::string& to, const std::string& subject, const std::string& text) const;

    const MailSettings& settings() const { return settings_; }

  private:
    std::string Message(const std::string& to, const std::string& subject,
                        const std::string& text) const;
    void SendSmtp(const std::string& to, const std::string& message) const;
    void WriteFile(const std::string& message) const;

    MailSettings settings_;
};

}  // namespace citydrive::server
