#include "http/multipart.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace sagewell {
namespace {

struct Parsed {
  std::vector<UploadPart> parts;
  std::vector<std::string> contents;
  bool ok = true;
  bool finished = false;
};

// Feeds `body` in pieces of the given sizes (cycled), collecting every part.
Parsed parse(const std::string& body, const std::vector<std::size_t>& sizes = {1 << 20}) {
  MultipartParser parser("XyZ");
  Parsed out;
  auto on_part = [&](const UploadPart& part) {
    out.parts.push_back(part);
    out.contents.emplace_back();
    return true;
  };
  auto on_data = [&](std::string_view data) {
    out.contents.back().append(data);
    return true;
  };
  std::size_t at = 0, turn = 0;
  while (at < body.size() && out.ok) {
    const auto n = std::min(sizes[turn++ % sizes.size()], body.size() - at);
    out.ok = parser.feed(std::string_view(body).substr(at, n), on_part, on_data);
    at += n;
  }
  out.finished = parser.finished();
  return out;
}

const std::string kTwoParts =
    "preamble to skip\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"note\"\r\n"
    "\r\n"
    "hello\r\n"
    "--XyZ  \r\n"
    "content-disposition: form-data; name=\"file\"; filename=\"q;4 \\\"final\\\".csv\"\r\n"
    "Content-Type: text/csv\r\n"
    "\r\n"
    "a,b\r\n1,2\r\n--Xy not yet\r\n"
    "--XyZ--\r\n"
    "epilogue --XyZ\r\n";

TEST(Multipart, ReadsPartsWhateverTheSizeOfThePieces) {
  for (const std::vector<std::size_t>& sizes :
       {std::vector<std::size_t>{1 << 20}, {1}, {2}, {3, 7}, {5, 1, 11}}) {
    const auto out = parse(kTwoParts, sizes);
    ASSERT_TRUE(out.ok);
    EXPECT_TRUE(out.finished);
    ASSERT_EQ(out.parts.size(), 2u);
    EXPECT_EQ(out.parts[0].name, "note");
    EXPECT_EQ(out.parts[0].filename, "");
    EXPECT_EQ(out.contents[0], "hello");
    EXPECT_EQ(out.parts[1].name, "file");
    EXPECT_EQ(out.parts[1].filename, "q;4 \"final\".csv");
    EXPECT_EQ(out.parts[1].content_type, "text/csv");
    EXPECT_EQ(out.contents[1], "a,b\r\n1,2\r\n--Xy not yet");
  }
}

TEST(Multipart, MalformedBodiesFailAndUnfinishedOnesDoNotFinish) {
  const std::pair<const char*, std::string> cases[] = {
      {"no line break after the boundary", "--XyZ garbage\r\n\r\nx\r\n--XyZ--"},
      {"a head line without a colon", "--XyZ\r\nnot a header\r\n\r\nx\r\n--XyZ--"},
      {"a part that is not form data", "--XyZ\r\nContent-Disposition: attachment\r\n\r\nx\r\n--XyZ--"},
      {"a head over 16 KiB", "--XyZ\r\nX-Long: " + std::string(17 * 1024, 'a')},
  };
  for (const auto& [what, body] : cases) EXPECT_FALSE(parse(body).ok) << what;
  const auto cut = parse("--XyZ\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nabc");
  EXPECT_TRUE(cut.ok);
  EXPECT_FALSE(cut.finished);
  EXPECT_FALSE(parse("no boundary at all").finished);
  const auto empty_head = parse("--XyZ\r\n\r\nx\r\n--XyZ--");
  EXPECT_FALSE(empty_head.ok);  // every form part names itself
}

TEST(Multipart, ACallbackStopsTheReading) {
  MultipartParser parser("XyZ");
  int parts = 0;
  const bool ok = parser.feed(kTwoParts, [&](const UploadPart& part) { return ++parts, part.name != "file"; },
                              [](std::string_view) { return true; });
  EXPECT_FALSE(ok);
  EXPECT_EQ(parts, 2);
  EXPECT_FALSE(parser.feed("more", [](const UploadPart&) { return true; }, [](std::string_view) { return true; }));
}

// Random contents and random piece sizes: what comes out is what went in.
TEST(Multipart, RoundTripsRandomContents) {
  std::mt19937 rng(11);
  const char alphabet[] = "\r\n-XyZab ";
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> contents(1 + rng() % 3);
    std::string body;
    for (std::size_t i = 0; i < contents.size(); ++i) {
      for (auto n = rng() % 40; n > 0; --n) contents[i].push_back(alphabet[rng() % (sizeof alphabet - 1)]);
      // A content must not hold the delimiter itself.
      if (contents[i].find("\r\n--XyZ") != std::string::npos || contents[i].rfind("--XyZ", 0) == 0) {
        contents[i] = "plain";
      }
      body += "--XyZ\r\nContent-Disposition: form-data; name=\"p" + std::to_string(i) + "\"\r\n\r\n" + contents[i] + "\r\n";
    }
    body += "--XyZ--\r\n";
    const auto out = parse(body, {1 + rng() % 9, 1 + rng() % 30});
    ASSERT_TRUE(out.ok) << body;
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.contents, contents) << body;
  }
}

TEST(Multipart, BoundaryComesFromTheContentType) {
  EXPECT_EQ(multipart_boundary("multipart/form-data; boundary=abc123"), "abc123");
  EXPECT_EQ(multipart_boundary("Multipart/Form-Data;boundary=\"a b\"; charset=utf-8"), "a b");
  EXPECT_EQ(multipart_boundary("application/json"), std::nullopt);
  EXPECT_EQ(multipart_boundary("multipart/form-data"), std::nullopt);
  EXPECT_EQ(multipart_boundary("multipart/form-data; boundary="), std::nullopt);
  EXPECT_EQ(multipart_boundary("multipart/form-data; boundary=" + std::string(71, 'b')), std::nullopt);
}

}  // namespace
}  // namespace sagewell
