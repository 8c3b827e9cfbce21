#pragma once
#include <boost/beast/http/basic_parser.hpp>

#include "front/HttpRequest.h"

namespace citydrive::server {

// Reads one request into an HttpRequest, refusing it as soon as it has more
// header fields than allowed; the byte limits are the base parser's.
class RequestParser : public boost::beast::http::basic_parser<true> {
  public:
    RequestParser(std::size_t maxHeaderBytes, std::size_t maxHeaderFields,
                  std::size_t maxBodyBytes);

    HttpRequest& request() { return request_; }
    bool tooManyFields() const { return tooManyFields_; }
    int version() const { return version_; }
    // A header that HTTP itself forbids ends the read with an error; this is
    // the status to answer it with (0 for the base parser's own errors).
    int refusal() const { return refusal_; }
    const char* refusalText() const { return refusalText_; }

  private:
    using error_code = boost::beast::error_code;
    using string_view = boost::beast::string_view;

    void on_request_impl(boost::beast::http::verb, string_view method, string_view target,
                         int version, error_code& ec) override;
    void on_response_impl(int, string_view, int, error_code& ec) override;
    void on_field_impl(boost::beast::http::field, string_view name, string_view value,
                       error_code& ec) override;
    void on_header_impl(error_code& ec) override;
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override;
    std::size_t on_body_impl(string_view body, error_code&) override;
    void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code&) override;
    void on_finish_impl(error_code&) override {}

    std::size_t maxHeaderFields_;
    std::size_t maxBodyBytes_;
    bool tooManyFields_ = false;
    int refusal_ = 0;
    const char* refusalText_ = "";
    int hosts_ = 0;
    std::string transferCodings_;
    int version_ = 11;
    HttpRequest request_;
};

}  // namespace citydrive::server
