#include "url.h"

#include "melvox.h"

#include <gtest/gtest.h>

using namespace melvox::net;

namespace {

url parsed(const char* name)
{
    url u;
    EXPECT_EQ(parse_url(name, &u), 0) << name;
    return u;
}

int parse_error(const char* name)
{
    url u;
    u.host = "untouched";
    int result = parse_url(name, &u);
    EXPECT_EQ(u.host, "untouched") << "a failed parse leaves the output alone: " << name;
    return result;
}

} // namespace

TEST(Url, SchemesInAnyCaseWithTheirDefaultPorts)
{
    struct {
        const char* name;
        int scheme;
        uint16_t port;
    } cases[] = {
        {"http://h/", scheme_http, 80},    {"HTTP://h/", scheme_http, 80}, {"Ftp://h/", scheme_ftp, 21},
        {"udp://h", scheme_udp, 8888},     {"TCP://h", scheme_tcp, 23},    {"iCy://h", scheme_icy, 80},
        {"HTTPS://h/", scheme_https, 443},
    };
    for (const auto& c : cases) {
        url u = parsed(c.name);
        EXPECT_EQ(u.scheme, c.scheme) << c.name;
        EXPECT_EQ(u.port, c.port) << c.name;
        EXPECT_EQ(u.host, "h");
        EXPECT_EQ(u.text, c.name);
    }
    EXPECT_EQ(parse_error("gopher://h/"), error_unsupported_url_scheme);
    EXPECT_EQ(parse_error("httpx://h/"), error_unsupported_url_scheme);
}

TEST(Url, FilePathsAndDriveLetters)
{
    url u = parsed("C:\\music\\song.mp3");
    EXPECT_EQ(u.scheme, scheme_file);
    EXPECT_EQ(u.path, "C:\\music\\song.mp3");
    EXPECT_EQ(parsed("/music/song.mp3").scheme, scheme_file);
    EXPECT_EQ(parsed(":odd").scheme, scheme_file);
    u = parsed("file:///music/song.mp3");
    EXPECT_EQ(u.scheme, scheme_file);
    EXPECT_EQ(u.path, "/music/song.mp3");
    EXPECT_EQ(parsed("FILE:song.mp3").path, "song.mp3");
}

TEST(Url, PathHostAndPort)
{
    url u = parsed("http://radio.example:8000/live/stream.mp3?x=1");
    EXPECT_EQ(u.host, "radio.example");
    EXPECT_EQ(u.port, 8000);
    EXPECT_EQ(u.path, "/live/stream.mp3?x=1");
    EXPECT_EQ(parsed("http://radio.example").path, "/");
    EXPECT_EQ(parsed("http://h:65535/").port, 65535);

    EXPECT_EQ(parse_error("http://h:0/"), error_invalid_url_syntax);
    EXPECT_EQ(parse_error("http://h:80x/"), error_invalid_url_syntax);
    EXPECT_EQ(parse_error("http://h:/"), error_invalid_url_syntax);
    EXPECT_EQ(parse_error("http://h:65536/"), error_invalid_url_syntax);
    EXPECT_EQ(parse_error("http://h:-1/"), error_invalid_url_syntax);
    EXPECT_EQ(parse_error("http://"), error_invalid_url_syntax);
    EXPECT_EQ(parse_error("http:///path"), error_invalid_url_syntax);
    EXPECT_EQ(parse_error("http://:80/"), error_invalid_url_syntax);
    EXPECT_EQ(parse_error("http:/h/"), error_invalid_url_syntax);
    EXPECT_EQ(parse_error("http:h"), error_invalid_url_syntax);
    EXPECT_EQ(parse_url(nullptr, nullptr), error_invalid_parameters);
}

TEST(Url, FtpUserInformation)
{
    url u = parsed("ftp://files.example/pub/a.mp3");
    EXPECT_EQ(u.user, "anonymous");
    EXPECT_EQ(u.password, default_ftp_password);
    EXPECT_NE(std::string(default_ftp_password).find('@'), std::string::npos);

    u = parsed("ftp://joe:secret@files.example:2121/a.mp3");
    EXPECT_EQ(u.user, "joe");
    EXPECT_EQ(u.password, "secret");
    EXPECT_EQ(u.host, "files.example");
    EXPECT_EQ(u.port, 2121);

    // Everything before the last '@' is user information.
    u = parsed("ftp://joe@home:p@ss@files.example/a.mp3");
    EXPECT_EQ(u.user, "joe@home");
    EXPECT_EQ(u.password, "p@ss");
    EXPECT_EQ(u.host, "files.example");

    u = parsed("ftp://joe@files.example/");
    EXPECT_EQ(u.user, "joe");
    EXPECT_EQ(u.password, default_ftp_password);

    // Only FTP gets the anonymous defaults.
    u = parsed("http://files.example/");
    EXPECT_EQ(u.user, "");
    EXPECT_EQ(u.password, "");
}

// The examples of RFC 3986 section 5.4, with the fragments dropped.
TEST(Url, ReferencesResolveAsTheRfcSays)
{
    const std::string base = "http://a/b/c/d;p?q";
    struct {
        const char* reference;
        const char* resolved;
    } cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q"},
        {"g#s", "http://a/b/c/g"},
        {";x", "http://a/b/c/;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_reference(base, c.reference), c.resolved) << c.reference;
    // A base without a path, and a scheme-relative reference that keeps icy.
    EXPECT_EQ(resolve_reference("http://h:8000", "test.mp3"), "http://h:8000/test.mp3");
    EXPECT_EQ(resolve_reference("icy://h/live", "//other:9000/x"), "icy://other:9000/x");
}

TEST(Url, FragmentsAndQueriesEndTheHost)
{
    url u = parsed("http://h:8000/a/b.mp3#part2");
    EXPECT_EQ(u.path, "/a/b.mp3");
    EXPECT_EQ(parsed("http://h#top").path, "/");
    u = parsed("http://h?id=3");
    EXPECT_EQ(u.host, "h");
    EXPECT_EQ(u.path, "/?id=3");
    EXPECT_EQ(parse_error("http://bad host/"), error_invalid_url_syntax);
    EXPECT_EQ(parse_error("http://h\r\nX-Injected: 1/"), error_invalid_url_syntax);
}
