/*
 * Collects one request from the base parser's callbacks: the request line first, then each field,
 * the end of the header, and the body in pieces. The field callback only gathers what decides the
 * framing, the Host count and the transfer codings; on_header_impl judges them once the header is
 * whole, before body bytes are stored. An error set in a callback ends the read, and the refusal
 * status or the tooManyFields flag tells the caller why.
 */
#include "front/RequestParser.h"

#include <strings.h>

#include <boost/beast/http/error.hpp>
#include <string_view>

namespace citydrive::server {

namespace http = boost::beast::http;

RequestParser::RequestParser(std::size_t maxHeaderBytes, std::size_t maxHeaderFields,
                             std::size_t maxBodyBytes)
    : maxHeaderFields_(maxHeaderFields), maxBodyBytes_(maxBodyBytes) {
    header_limit(static_cast<std::uint32_t>(maxHeaderBytes));
    body_limit(maxBodyBytes);
}

// Runs before the field callbacks, so the version is known when on_header_impl decides whether
// Host is required.
void RequestParser::on_request_impl(http::verb, string_view method, string_view target, int version,
                                    error_code&) {
    version_ = version;
    request_.method = std::string(method);
    request_.SetTarget(std::string_view(target.data(), target.size()));
}

// A base class hook that must be defined; a parser of requests has no response to accept.
void RequestParser::on_response_impl(int, string_view, int, error_code& ec) {
    ec = http::error::bad_method;
}

namespace {

bool SameName(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() &&
           strncasecmp(name.data(), wanted.data(), wanted.size()) == 0;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsChunked(std::string_view coding) { return SameName(coding, "chunked"); }

}  // namespace

void RequestParser::on_field_impl(http::field, string_view name, string_view value,
                                  error_code& ec) {
    // Checked before storing: with a limit of 100, the 101st field ends the read. The flag is
    // needed because the base parser reports too many header bytes with the same error code.
    if (request_.headers.size() >= maxHeaderFields_) {
        tooManyFields_ = true;
        ec = http::error::header_limit;
        return;
    }
    const std::string_view fieldName(name.data(), name.size());
    if (SameName(fieldName, "host")) {
        ++hosts_;
    } else if (SameName(fieldName, "transfer-encoding")) {
        // Several fields are one list, in order.
        transferCodings_ += (transferCodings_.empty() ? "" : ",") + std::string(value);
    }
    // The views point into the read buffer, so the name and value are copied to outlive it.
    request_.headers.emplace_back(std::string(name), std::string(value));
}

void RequestParser::on_header_impl(error_code& ec) {
    // Every refusal sets the same error code; the status and text kept beside it carry the
    // difference. The text must be a literal, as only its pointer is kept.
    const auto refuse = [&](int status, const char* text) {
        refusal_ = status;
        refusalText_ = text;
        ec = http::error::bad_field;
    };
    // The version is major * 10 + minor, so 11 is HTTP/1.1. A 1.0 request may omit Host, but two
    // Host fields are refused in either version.
    if (hosts_ > 1 || (hosts_ == 0 && version_ >= 11)) {
        refuse(400, "A request needs one Host field");
        return;
    }
    if (transferCodings_.empty()) {
        return;
    }
    // Without chunked last the body's end cannot be known: read as if there
    // were no body, its bytes would be taken for the next request.
    std::string_view codings = transferCodings_;
    // Trails the loop by one coding: each is classed only when another follows it, so the final
    // one is left for the check below. "gzip, chunked" sets others and gets 501; "chunked,
    // chunked" sets chunkedBefore and gets 400; "chunked" alone passes.
    std::string_view last;
    bool chunkedBefore = false;
    bool others = false;
    while (!codings.empty()) {
        const auto comma = codings.find(',');
        const std::string_view coding = Trimmed(codings.substr(0, comma));
        codings = comma == std::string_view::npos ? std::string_view() : codings.substr(comma + 1);
        // Empty list items are skipped. A value of only commas leaves `last` empty and is refused
        // with 400.
        if (coding.empty()) {
            continue;
        }
        if (!last.empty()) {
            (IsChunked(last) ? chunkedBefore : others) = true;
        }
        last = coding;
    }
    // Chunked twice would leave the body's end unknown as well.
    if (!IsChunked(last) || chunkedBefore) {
        refuse(400, "Transfer-Encoding must end with chunked, once");
    } else if (others) {
        // A compressed body would be expanded beyond what its bytes on the wire say.
        refuse(501, "Transfer-Encoding other than chunked is not accepted");
    }
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) {
    // A chunked body has no length and grows as it arrives. An announced length reserves at most
    // the body limit, however large it claims to be.
    if (length) {
        request_.body.reserve(
            static_cast<std::size_t>(std::min<std::uint64_t>(*length, maxBodyBytes_)));
    }
}

std::size_t RequestParser::on_body_impl(string_view body, error_code&) {
    request_.body.append(body.data(), body.size());
    // Tells the base parser how many bytes were consumed, here the whole piece.
    return body.size();
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
    request_.body.append(body.data(), body.size());
    return body.size();
}

}  // namespace citydrive::server
