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
        {"http://h/", scheme_http, 80}, {"HTTP://h/", scheme_http, 80}, {"Ftp://h/", scheme_ftp, 21},
        {"udp://h", scheme_udp, 8888},  {"TCP://h", scheme_tcp, 23},    {"iCy://h", scheme_icy, 80},
    };
    for (const auto& c : cases) {
        url u = parsed(c.name);
        EXPECT_EQ(u.scheme, c.scheme) << c.name;
        EXPECT_EQ(u.port, c.port) << c.name;
        EXPECT_EQ(u.host, "h");
        EXPECT_EQ(u.text, c.name);
    }
    EXPECT_EQ(parse_error("gopher://h/"), error_unsupported_url_scheme);
    EXPECT_EQ(parse_error("https://h/"), error_unsupported_url_scheme);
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
