#include "zorvik/HttpRequest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik {
namespace {

using namespace std::string_literals;

struct ParsedUrlCase {
    std::string given;
    std::string url;
    std::string host;
    int port;
    std::string path;
    bool useSSL;
};

class UrlParsing : public testing::TestWithParam<ParsedUrlCase> {};

TEST_P(UrlParsing, FillsTheParts) {
    const ParsedUrlCase& c = GetParam();
    const HttpRequest request(HttpMethod::GET, c.given);
    EXPECT_EQ(request.url, c.url);
    EXPECT_EQ(request.host, c.host);
    EXPECT_EQ(request.port, c.port);
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.useSSL, c.useSSL);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlParsing,
    testing::Values(
        ParsedUrlCase{"example.com/api", "http://example.com/api", "example.com", 80, "/api", false},
        ParsedUrlCase{"HTTPS://Example.COM/x", "HTTPS://Example.COM/x", "Example.COM", 443, "/x", true},
        ParsedUrlCase{"HtTp://h:1/", "HtTp://h:1/", "h", 1, "/", false},
        ParsedUrlCase{"http://h", "http://h", "h", 80, "/", false},
        ParsedUrlCase{"https://h", "https://h", "h", 443, "/", true},
        ParsedUrlCase{"http://h/a/b?c=1&d=2", "http://h/a/b?c=1&d=2", "h", 80, "/a/b?c=1&d=2", false},
        ParsedUrlCase{"http://h?q=1", "http://h?q=1", "h?q=1", 80, "/", false},
        ParsedUrlCase{"http://h:8080/p", "http://h:8080/p", "h", 8080, "/p", false},
        ParsedUrlCase{"https://h:80/", "https://h:80/", "h", 80, "/", true},
        ParsedUrlCase{"http://h:65535", "http://h:65535", "h", 65535, "/", false},
        ParsedUrlCase{"http://h:00080/", "http://h:00080/", "h", 80, "/", false},
        ParsedUrlCase{"127.0.0.1:9000/x", "http://127.0.0.1:9000/x", "127.0.0.1", 9000, "/x", false}));

struct RefusedUrlCase {
    std::string given;
    std::string message;
};

class UrlRefusal : public testing::TestWithParam<RefusedUrlCase> {};

TEST_P(UrlRefusal, ThrowsInvalidUrlFormat) {
    const RefusedUrlCase& c = GetParam();
    try {
        HttpRequest request(HttpMethod::GET, c.given);
        ADD_FAILURE() << "accepted " << c.given;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlRefusal,
    testing::Values(RefusedUrlCase{"ftp://h/", "Invalid URL format: ftp://h/"},
                    // "://" further on counts as a scheme, so nothing is prefixed.
                    RefusedUrlCase{"h/x?next=http://y", "Invalid URL format: h/x?next=http://y"},
                    RefusedUrlCase{"http://user:pw@h/", "Invalid URL format: http://user:pw@h/"},
                    RefusedUrlCase{"http://[::1]:80/", "Invalid URL format: http://[::1]:80/"},
                    RefusedUrlCase{"http://h:abc/", "Invalid URL format: http://h:abc/"},
                    // A port no connection can use.
                    RefusedUrlCase{"http://h:0", "Invalid URL format: http://h:0"},
                    RefusedUrlCase{"http://h:00000/", "Invalid URL format: http://h:00000/"},
                    RefusedUrlCase{"http://h:65536/", "Invalid URL format: http://h:65536/"},
                    RefusedUrlCase{"https://h:99999", "Invalid URL format: https://h:99999"},
                    RefusedUrlCase{"http://127.0.0.1:99999999999999/",
                                   "Invalid URL format: http://127.0.0.1:99999999999999/"},
                    RefusedUrlCase{"http://", "Invalid URL format: http://"},
                    RefusedUrlCase{"http://h/a\r\nb", "Invalid URL format: http://h/a\r\nb"},
                    RefusedUrlCase{"http://h\r\nX-Injected: 1/", "Invalid URL format: http://h\r\nX-Injected: 1/"},
                    // what() ends at the NUL.
                    RefusedUrlCase{"http://h/a\0b"s, "Invalid URL format: http://h/a"}));

// URLs are matched by hand; they must split exactly as the whole-string
// pattern "https?://([^:/]+)(?::(\d+))?(/.*)?" (any letter case) splits them,
// and refuse a port outside 1 to 65535.
struct PatternParts {
    std::string host;
    std::optional<std::string> port;
    std::string path;
};

std::optional<PatternParts> partsByPattern(const std::string& url) {
    static const std::regex pattern(R"(https?://([^:/]+)(?::(\d+))?(/.*)?)", std::regex::ECMAScript | std::regex::icase);
    std::smatch match;
    if (!std::regex_match(url, match, pattern)) {
        return std::nullopt;
    }
    if (match[2].matched) {
        const std::string digits = match[2].str();
        const std::string significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
        if (significant.empty() || significant.size() > 5 || std::stoi(significant) > 65535) {
            return std::nullopt;
        }
    }
    return PatternParts{match[1].str(), match[2].matched ? std::optional<std::string>(match[2].str()) : std::nullopt,
                        match[3].matched ? match[3].str() : "/"};
}

TEST(UrlParsing, AgreesWithThePatternOnGeneratedUrls) {
    const std::vector<std::string> pieces = {"http://", "https://", "HTTPS://", "h", "Ab", "1", "0", ":", "/",
                                             "?",       "&",        "=",        " ", "{", "}",  "@", ".", "\t"};
    std::mt19937 random(20261208);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 8);
    for (int i = 0; i < 20000; ++i) {
        std::string url = i % 3 == 0 ? "" : pieces[static_cast<std::size_t>(i % 3)];
        for (int n = count(random); n > 0; --n) {
            url += pieces[pick(random)];
        }
        const auto expected = partsByPattern(url);
        std::string host;
        int port = -1;
        std::string path;
        try {
            HttpRequest::parseUrl(url, host, port, path);
        } catch (const std::runtime_error& error) {
            ASSERT_FALSE(expected) << testing::PrintToString(url);
            ASSERT_EQ(error.what(), "Invalid URL format: " + url);
            continue;
        }
        ASSERT_TRUE(expected) << testing::PrintToString(url);
        EXPECT_EQ(host, expected->host) << testing::PrintToString(url);
        EXPECT_EQ(path, expected->path) << testing::PrintToString(url);
        if (expected->port) {
            EXPECT_EQ(port, std::stoi(*expected->port)) << testing::PrintToString(url);
        }
    }
}

// A pattern engine that recurses per byte would exhaust the stack on these; a
// redirect's Location, which the server chooses, becomes such a URL.
TEST(UrlParsing, HugeUrlIsParsed) {
    const std::string tail(4 * 1024 * 1024, 'a');
    const HttpRequest request(HttpMethod::GET, "http://h:81/" + tail);
    EXPECT_EQ(request.port, 81);
    EXPECT_EQ(request.path.size(), tail.size() + 1);
    const HttpRequest longHost(HttpMethod::GET, "https://" + tail);
    EXPECT_EQ(longHost.host, tail);
    EXPECT_EQ(longHost.path, "/");
}

TEST(RouteParams, HugeUrlIsSearchedForPlaceholders) {
    HttpRequest request(HttpMethod::GET, "http://h/");
    request.url = "http://h/" + std::string(2 * 1024 * 1024, '{') + std::string(2 * 1024 * 1024, 'a');
    EXPECT_EQ(request.processUrl(), request.url);
    request.url += "}";
    EXPECT_THROW((void)request.processUrl(), std::runtime_error);
}

TEST(UrlParsing, StaticParseFillsOutParameters) {
    std::string host;
    int port = -1;
    std::string path;
    HttpRequest::parseUrl("https://api.test:8443/v1?x=y", host, port, path);
    EXPECT_EQ(host, "api.test");
    EXPECT_EQ(port, 8443);
    EXPECT_EQ(path, "/v1?x=y");
}

TEST(HttpRequestDefaults, MatchTheLibraryDefaults) {
    const HttpRequest request(HttpMethod::PATCH, "h/");
    EXPECT_EQ(request.method, HttpMethod::PATCH);
    EXPECT_EQ(request.timeout, 30000);
    EXPECT_TRUE(request.followRedirects);
    EXPECT_EQ(request.maxRedirects, 5);
    EXPECT_EQ(request.logger, nullptr);
    EXPECT_FALSE(request.logRequest);
    EXPECT_FALSE(request.logResponse);
    EXPECT_TRUE(request.headers.empty());
    EXPECT_TRUE(request.body.empty());
}

TEST(RouteParams, ReplaceEveryOccurrenceInUrlAndPath) {
    HttpRequest request(HttpMethod::GET, "http://h/api/{id}/copy/{id}");
    request.setRouteParam("id", "42");
    EXPECT_EQ(request.url, "http://h/api/42/copy/42");
    EXPECT_EQ(request.path, "/api/42/copy/42");
    EXPECT_EQ(request.routeParams.at("id"), "42");
    EXPECT_EQ(request.processUrl(), "http://h/api/42/copy/42");
}

TEST(RouteParams, InsertTheValueRawAndNeverRescanIt) {
    HttpRequest request(HttpMethod::GET, "http://h/{a}/{b}");
    request.setRouteParam("a", "{a}{b} x/y");
    EXPECT_EQ(request.url, "http://h/{a}{b} x/y/{b}");
    request.setRouteParam("b", "2");
    EXPECT_EQ(request.path, "/{a}2 x/y/2");
}

TEST(RouteParams, UnknownNameIsRefusedAndLeavesTheRequestUnchanged) {
    HttpRequest request(HttpMethod::GET, "http://h/api/{id}");
    try {
        request.setRouteParam("name", "x");
        ADD_FAILURE() << "accepted an unknown placeholder";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Route placeholder {name} not found in URL: http://h/api/{id}");
    }
    EXPECT_EQ(request.url, "http://h/api/{id}");
    EXPECT_TRUE(request.routeParams.empty());
}

TEST(RouteParams, ProcessUrlNamesTheFirstUnresolvedPlaceholder) {
    const HttpRequest request(HttpMethod::GET, "http://h/{org_1}/{team}");
    try {
        (void)request.processUrl();
        ADD_FAILURE() << "accepted an unresolved placeholder";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unresolved route placeholder {org_1} in URL: http://h/{org_1}/{team}");
    }
}

TEST(RouteParams, BracesAroundOtherCharactersAreNotPlaceholders) {
    const HttpRequest request(HttpMethod::GET, "http://h/{a-b}/{}/{x");
    EXPECT_EQ(request.processUrl(), "http://h/{a-b}/{}/{x");
}

TEST(RouteParams, ProcessUrlFindsAPlaceholderAfterStrayBraces) {
    const HttpRequest request(HttpMethod::GET, "http://h/{{a}/{b c}");
    try {
        (void)request.processUrl();
        ADD_FAILURE() << "accepted an unresolved placeholder";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unresolved route placeholder {a} in URL: http://h/{{a}/{b c}");
    }
}

TEST(QueryStrings, FirstPieceTakesQuestionMarkAndLaterOnesAmpersand) {
    HttpRequest request(HttpMethod::GET, "http://h/p");
    request.addQueryString("a", "1", false);
    request.addQueryString("b", "2", false);
    EXPECT_EQ(request.url, "http://h/p?a=1&b=2");
    EXPECT_EQ(request.path, "/p?a=1&b=2");
}

TEST(QueryStrings, ExistingQueryContinuesWithAmpersand) {
    HttpRequest request(HttpMethod::GET, "http://h/p?x=1");
    request.addQueryString("y", "2", false);
    EXPECT_EQ(request.url, "http://h/p?x=1&y=2");
    EXPECT_EQ(request.path, "/p?x=1&y=2");
}

TEST(QueryStrings, EncodeFlagEscapesKeyAndValue) {
    HttpRequest request(HttpMethod::GET, "http://h/");
    request.addQueryString("k y", "a b&c", true);
    EXPECT_EQ(request.path, "/?k%20y=a%20b%26c");
}

TEST(QueryStrings, MapFormAppendsInKeyOrder) {
    HttpRequest request(HttpMethod::GET, "http://h/s");
    request.addQueryString({{"b", "2"}, {"a", "1 1"}}, true);
    EXPECT_EQ(request.url, "http://h/s?a=1%201&b=2");
}

struct EncodeCase {
    std::string text;
    std::string encoded;
};

class UrlEncoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(UrlEncoding, KeepsUnreservedAndEscapesTheRest) {
    EXPECT_EQ(HttpRequest::urlEncode(GetParam().text), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(Table, UrlEncoding,
                         testing::Values(EncodeCase{"AZaz09-._~", "AZaz09-._~"}, EncodeCase{" ", "%20"},
                                         EncodeCase{"+/?#=&", "%2B%2F%3F%23%3D%26"},
                                         EncodeCase{"\xff\x80", "%FF%80"}, EncodeCase{"\r\n\0"s, "%0D%0A%00"},
                                         EncodeCase{"", ""}));

class Base64 : public testing::TestWithParam<EncodeCase> {};

TEST_P(Base64, MatchesTheStandardVectors) {
    EXPECT_EQ(HttpRequest::base64Encode(GetParam().text), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64,
                         testing::Values(EncodeCase{"", ""}, EncodeCase{"f", "Zg=="}, EncodeCase{"fo", "Zm8="},
                                         EncodeCase{"foo", "Zm9v"}, EncodeCase{"foob", "Zm9vYg=="},
                                         EncodeCase{"fooba", "Zm9vYmE="}, EncodeCase{"foobar", "Zm9vYmFy"},
                                         EncodeCase{"\xff\xfe", "//4="}, EncodeCase{"\xfb\xef", "++8="}));

TEST(Authorization, BasicEncodesUserColonPassword) {
    HttpRequest request(HttpMethod::GET, "http://h/");
    request.setBasicAuth("Aladdin", "open sesame");
    EXPECT_EQ(request.headers.at("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    request.setBasicAuth("", "");
    EXPECT_EQ(request.headers.at("Authorization"), "Basic Og==");
}

TEST(Authorization, BearerReplacesAnEarlierValue) {
    HttpRequest request(HttpMethod::GET, "http://h/");
    request.setBasicAuth("u", "p");
    request.setBearerAuth("tok-1");
    EXPECT_EQ(request.headers.at("Authorization"), "Bearer tok-1");
    EXPECT_EQ(request.headers.size(), 1U);
}

TEST(Headers, SetHeadersAddsOnlyMissingExactNames) {
    HttpRequest request(HttpMethod::GET, "http://h/");
    request.setUserAgent("first");
    request.setHeaders({{"User-Agent", "second"}, {"user-agent", "lower"}, {"Accept", "*/*"}});
    EXPECT_EQ(request.headers.at("User-Agent"), "first");
    EXPECT_EQ(request.headers.at("user-agent"), "lower");
    EXPECT_EQ(request.headers.at("Accept"), "*/*");
    request.setHeader("User-Agent", "third");
    EXPECT_EQ(request.headers.at("User-Agent"), "third");
    request.setContentType("application/json");
    EXPECT_EQ(request.headers.at("Content-Type"), "application/json");
}

}  // namespace
}  // namespace zorvik
