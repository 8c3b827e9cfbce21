/*
 * Fills request_ from the callbacks of Boost.Beast's HTTP parser: the request line first, then
 * each header field, then the body in pieces. A callback stops the parse by setting its error
 * code.
 */
#include "RequestParser.h"

#include <boost/beast/http/error.hpp>

namespace citydrive::server {

namespace http = boost::beast::http;

RequestParser::RequestParser(std::size_t maxHeaderBytes, std::size_t maxHeaderFields,
                             std::size_t maxBodyBytes)
    : maxHeaderFields_(maxHeaderFields), maxBodyBytes_(maxBodyBytes) {
    header_limit(static_cast<std::uint32_t>(maxHeaderBytes));
    body_limit(maxBodyBytes);
}

void RequestParser::on_request_impl(http::verb, string_view method, string_view target, int version,
                                    error_code&) {
    version_ = version;
    request_.method = std::string(method);
    request_.SetTarget(std::string_view(target.data(), target.size()));
}

// The base class requires this callback, though a request parser has no status line to handle.
void RequestParser::on_response_impl(int, string_view, int, error_code& ec) {
    ec = http::error::bad_method;
}

void RequestParser::on_field_impl(http::field, string_view name, string_view value,
                                  error_code& ec) {
    // Beast reports an oversized header with this same error, so the flag tells too many fields
    // from too many bytes.
    if (request_.headers.size() >= maxHeaderFields_) {
        tooManyFields_ = true;
        ec = http::error::header_limit;
        return;
    }
    request_.headers.emplace_back(std::string(name), std::string(value));
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) {
    // The announced length is only the client's claim, so the reservation is capped at the body
    // limit.
    if (length) {
        request_.body.reserve(
            static_cast<std::size_t>(std::min<std::uint64_t>(*length, maxBodyBytes_)));
    }
}

std::size_t RequestParser::on_body_impl(string_view body, error_code&) {
    request_.body.append(body.data(), body.size());
    // Returning the full size tells the parser that the whole piece was consumed.
    return body.size();
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
    request_.body.append(body.data(), body.size());
    return body.size();
}

}  // namespace citydrive::server
