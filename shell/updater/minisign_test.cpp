// Our verifier and signer against the real minisign program.
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sagewell::updater::minisign {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that key, signature and payload bytes arrive unchanged. A file that
// cannot be opened yields an empty string, which the parsers then reject with Error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The temporary stream is closed at the end of the statement, so a minisign command started next
// sees the complete file. An existing file is replaced.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A view without a copy: the string must outlive the call that uses it. A temporary such as `file_
// + "x"` lives just long enough inside one full expression.
std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Zero means the command succeeded. The output is dropped, so the tests judge the real program by
// its exit status alone.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class MinisignPeer : public ::testing::Test {
 protected:
  // The test name in the directory keeps the fixtures of different tests apart, and removing the
  // directory first clears what an interrupted run left behind. The directory must exist before
  // the keys are written into it.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("minisign-peer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    make_key("a");
    make_key("b");
    // Holds bytes that are not text. The space after \xff also ends the hex escape, which would
    // otherwise swallow following hex digits.
    file_ = "installer payload \x01\x02\xff with bytes\n";
    write_file(dir_ / "installer", file_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // -W creates the key without a password, so signing never prompts and parse_secret_key can be
  // given nullopt. A failed assertion here is fatal within SetUp, so googletest skips the test
  // body.
  void make_key(const std::string& name) {
    ASSERT_EQ(run("minisign -G -W -p " + path(name + ".pub") + " -s " + path(name + ".key")), 0);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Signs the current installer file and returns the signature file's text. Each call overwrites
  // the same installer.minisig, but earlier results are copies and stay valid. EXPECT is used
  // because ASSERT needs a function returning void.
  std::string minisign_signature(const std::string& key, bool legacy) {
    const auto sig = path("installer.minisig");
    EXPECT_EQ(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + path(key + ".key") +
                  " -t 'release 1.2.3' -m " + path("installer") + " -x " + sig),
              0);
    return read_file(sig);
  }
  PublicKey public_key(const std::string& name) { return parse_public_key(read_file(path(name + ".pub"))); }

  fs::path dir_;
  std::string file_;
};

TEST_F(MinisignPeer, SignaturesOfTheRealProgramVerifyInBothForms) {
  for (const bool legacy : {false, true}) {
    const auto text = minisign_signature("a", legacy);
    const auto signature = parse_signature(text);
    EXPECT_EQ(signature.prehashed, !legacy);
    EXPECT_EQ(signature.trusted_comment, "release 1.2.3");
    EXPECT_NO_THROW(verify(public_key("a"), signature, bytes(file_)));
    EXPECT_NO_THROW(verify_base64(public_key("a"), base64_encode(text), bytes(file_)));
    // The same key by way of the configured form: the whole .pub file, comment line included,
    // wrapped once more in base64.
    EXPECT_NO_THROW(verify(public_key_from_setting(base64_encode(read_file(path("a.pub")))),
                           signature, bytes(file_)));
  }
}

TEST_F(MinisignPeer, EveryTamperedByteClassIsRejected) {
  for (const bool legacy : {false, true}) {
    const auto text = minisign_signature("a", legacy);
    const auto key = public_key("a");
    const auto signature = parse_signature(text);
    // The installer: first, middle and last byte, one byte more, one byte less.
    for (const std::size_t at : {std::size_t{0}, file_.size() / 2, file_.size() - 1}) {
      // Starts from a fresh copy each time, so exactly one byte differs from the signed file.
      auto changed = file_;
      changed[at] = static_cast<char>(changed[at] ^ 0x01);
      EXPECT_THROW(verify(key, signature, bytes(changed)), Error) << at;
    }
    EXPECT_THROW(verify(key, signature, bytes(file_ + "x")), Error);
    EXPECT_THROW(verify(key, signature, bytes(file_.substr(1))), Error);
    // The signature, the trusted comment and the global signature.
    for (std::size_t at = 0; at < 64; at += 9) {
      // Steps of 9 over 64 bytes touch offsets 0, 9, 18 and so on to 63, which includes the first
      // and the last byte.
      auto changed = signature;
      changed.signature[at] ^= 0x80;
      EXPECT_THROW(verify(key, changed, bytes(file_)), Error);
      // Restores the file signature first, so the rejection can come only from the global
      // signature.
      changed = signature;
      changed.global_signature[at] ^= 0x80;
      EXPECT_THROW(verify(key, changed, bytes(file_)), Error);
    }
    auto altered = signature;
    altered.trusted_comment = "release 9.9.9";
    try {
      verify(key, altered, bytes(file_));
      ADD_FAILURE() << "altered trusted comment accepted";
    } catch (const Error& error) {
      // The exact message shows that the file signature still passed and that the changed comment
      // was what failed.
      EXPECT_STREQ(error.what(), "trusted comment signature does not match");
    }
    // The algorithm mark: a legacy signature read as prehashed and the reverse.
    auto flipped = signature;
    // The signature bytes stay the same, but they are now checked against the other input: the raw
    // file instead of its hash, or the hash instead of the raw file.
    flipped.prehashed = !flipped.prehashed;
    EXPECT_THROW(verify(key, flipped, bytes(file_)), Error);
  }
}

TEST_F(MinisignPeer, WrongKeyAndWrongKeyIdAreRejected) {
  const auto signature = parse_signature(minisign_signature("a", false));
  try {
    verify(public_key("b"), signature, bytes(file_));
    ADD_FAILURE() << "signature of key a accepted with key b";
  } catch (const Error& error) {
    // Keys a and b have different ids, so the error speaks of the key and not of a damaged file.
    EXPECT_NE(std::string(error.what()).find("not with the trusted key"), std::string::npos);
  }
  // Key b's bytes under key a's id: the id matches, the signature does not.
  auto impostor = public_key("b");
  impostor.key_id = public_key("a").key_id;
  EXPECT_THROW(verify(impostor, signature, bytes(file_)), Error);
  // Key a's bytes under another id.
  auto renamed = public_key("a");
  // The key bytes would still match the signature, so this rejection rests on the id comparison
  // alone.
  renamed.key_id[0] ^= 1;
  EXPECT_THROW(verify(renamed, signature, bytes(file_)), Error);
}

TEST_F(MinisignPeer, OurSignaturesVerifyWithTheRealProgram) {
  // No password is passed because make_key creates unencrypted keys.
  const auto key = parse_secret_key(read_file(path("a.key")), std::nullopt);
  EXPECT_EQ(key_id_text(public_key_of(key).key_id), key_id_text(public_key("a").key_id));
  // Compares whole files, so the comment line and the key id text in it must also match what
  // minisign writes.
  EXPECT_EQ(public_key_file(public_key_of(key)), read_file(path("a.pub")));
  write_file(dir_ / "ours.minisig", sign(key, bytes(file_), "timestamp:1\tfile:installer\thashed"));
  EXPECT_EQ(run("minisign -V -p " + path("a.pub") + " -m " + path("installer") + " -x " +
                path("ours.minisig")),
            0);
  EXPECT_NE(run("minisign -V -p " + path("b.pub") + " -m " + path("installer") + " -x " +
                path("ours.minisig")),
            0);
  // Changes the payload after signing. The signature and key a are the ones accepted above, so the
  // refusal is due to the extra byte.
  write_file(dir_ / "installer", file_ + "!");
  EXPECT_NE(run("minisign -V -p " + path("a.pub") + " -m " + path("installer") + " -x " +
                path("ours.minisig")),
            0);
}

TEST(MinisignFormats, KeyIdsAreWrittenLikeTheRealProgramWritesThem) {
  // The id is a little-endian number printed in upper-case hex without leading zeros.
  EXPECT_EQ(key_id_text({0x6C, 0x4B, 0x51, 0x7D, 0x43, 0xC1, 0xFC, 0x07}), "7FCC1437D514B6C");
  // Read from the last byte to the first: A7 FC C1 43 and so on. The top byte has no leading zero,
  // so all sixteen digits appear.
  EXPECT_EQ(key_id_text({0x6C, 0x4B, 0x51, 0x7D, 0x43, 0xC1, 0xFC, 0xA7}), "A7FCC1437D514B6C");
  EXPECT_EQ(key_id_text({1, 0, 0, 0, 0, 0, 0, 0}), "1");
  // Dropping leading zeros must still leave one digit for an all-zero id.
  EXPECT_EQ(key_id_text({}), "0");
}

TEST(MinisignFormats, MalformedInputFailsWithAClearError) {
  const std::string good_key = "untrusted comment: k\nRWTTRIjuchL2sJsZ+8O5B3TBKrNSuTp73kwgpds3WPlfhdhEFzYXbgf8\n";
  EXPECT_NO_THROW(parse_public_key(good_key));
  EXPECT_NO_THROW(parse_public_key("RWTTRIjuchL2sJsZ+8O5B3TBKrNSuTp73kwgpds3WPlfhdhEFzYXbgf8"));
  // Cuts the line break and three key characters, leaving 53 of 56. That is no multiple of four,
  // so it cannot be padded base64.
  const std::string truncated = good_key.substr(0, good_key.size() - 4);
  for (const std::string_view text :
       {std::string_view(""), std::string_view("untrusted comment: only\n"),
        std::string_view("RWTTRIjuchL2sJsZ+8O5B3TBKrNSuTp73kwgpds3WPlfhdhEFzYXbg"),
        std::string_view("not base64 at all!"), std::string_view("AAAA"),
        std::string_view(truncated)}) {
    EXPECT_THROW(parse_public_key(text), Error) << text;
  }
  EXPECT_THROW(public_key_from_setting("%%%"), Error);
  // The cases go from missing lines to four lines with bad content. "AAAA" is valid base64 but
  // decodes to three bytes, far short of a signature, so the length has to be checked after
  // decoding.
  for (const std::string_view text : std::initializer_list<std::string_view>{
           "", "untrusted comment: x\n", "a\nb\nc\nd\n",
        "untrusted comment: x\nAAAA\ntrusted comment: t\nAAAA\n",
        "untrusted comment: x\n!!\ntrusted comment: t\nAAAA\n"}) {
    EXPECT_THROW(parse_signature(text), Error) << text;
  }
  // The key is well formed, so the error must come from the signature text.
  EXPECT_THROW(verify_base64(parse_public_key(good_key), "@@not-base64@@", {}), Error);
  EXPECT_THROW(parse_secret_key("untrusted comment: x\nAAAA\n", std::nullopt), Error);
}

TEST(MinisignFormats, RandomSignatureTextNeverCrashesTheReader) {
  // A fixed seed gives the same 3000 texts in each run, so a failure can be repeated. The unsigned
  // 32-bit arithmetic in `next` wraps by definition.
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  // Letters of the comment prefix, base64 characters and line breaks, so that some texts come
  // closer to the real format than plain noise would.
  const std::string alphabet = "untrusted comment: ED+/=\nAZaz09RWQ";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t length = next() % 200;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[next() % alphabet.size()];
    // Error is the one accepted failure. Another exception type escapes the handler and fails the
    // test.
    try {
      (void)parse_signature(text);
      (void)parse_public_key(text);
    } catch (const Error&) {
    }
  }
}

}  // namespace
}  // namespace sagewell::updater::minisign
