// Compacting printed PDFs: a small document built here with a real font
// embedded twice, drawn with a glyph the width array leaves out, as the print
// engine writes them; then damaged copies.
#include "report_pdf/compact.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace sagewell::report_pdf {
namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string, not an error. Binary mode keeps the font's
// bytes from being translated.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// compressBound gives the worst-case size, so the buffer cannot be too small. compress2 then
// overwrites size with the length really used, and the resize cuts off the unused tail.
std::string deflate_text(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 6);
  out.resize(size);
  return out;
}

// The extra text lands directly before /Filter, so a caller that ends it with a number must add
// its own trailing space. /Length is written as a direct number because stream_data_of does not
// follow a reference there.
std::string stream_object(int number, const std::string& data, const std::string& extra = "") {
  const std::string packed = deflate_text(data);
  return std::to_string(number) + " 0 obj\n<<" + extra + "/Filter /FlateDecode /Length " +
         std::to_string(packed.size()) + ">> stream\n" + packed + "\nendstream\nendobj\n";
}

// "Hello" in DejaVu Sans glyph ids (H=43, e=72, l=79, o=82), twice: once per font.
std::string report_like_pdf(const std::string& content_extra = "") {
  const std::string font = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // F1 draws codes 002B, 0048, 004F and 0052, that is glyphs 43, 72, 79 and 82, while F2 draws
  // only 43, 72 and 79. A single font file shared by both must therefore hold the union, or the
  // "o" of the first line disappears.
  const std::string content = "BT /F1 36 Tf 72 700 Td <002B0048004F004F0052> Tj ET\n"
                              "q BT /F2 24 Tf 72 600 Td [<002B> -20 <0048004F>] TJ ET Q\n" + content_extra;
  const std::string to_unicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "4 beginbfchar <002B> <0048> <0048> <0065> <004F> <006C> <0052> <006F> endbfchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  // Objects must be added in number order without gaps: the cross-reference table below gives the
  // entry at index i the number i + 1.
  std::vector<std::string> objects = {
      "1 0 obj\n<</Type /Catalog /Pages 2 0 R>>\nendobj\n",
      "2 0 obj\n<</Type /Pages /Kids [3 0 R] /Count 1>>\nendobj\n",
      "3 0 obj\n<</Type /Page\n/Resources <</Font <</F1 5 0 R\n/F2 10 0 R>>>>\n"
      "/MediaBox [0 0 612 792] /Contents 4 0 R /Parent 2 0 R>>\nendobj\n",
      stream_object(4, content),
  };
  // Two fonts over identical embedded files; the width arrays leave "o" (82) out.
  for (const int base : {5, 10}) {
    // Each font takes five consecutive numbers: the Type0 font, its descendant, the descriptor,
    // the font file and the ToUnicode map. Base 5 gives objects 5 to 9 with the file in 8, base 10
    // gives 10 to 14 with the file in 13. The tests below rely on 8 and 13.
    const std::string n = std::to_string(base);
    objects.push_back(n + " 0 obj\n<</Type /Font\n/Subtype /Type0\n/BaseFont /AAAAAA+DejaVuSans\n"
                      "/Encoding /Identity-H\n/DescendantFonts [" + std::to_string(base + 1) +
                      " 0 R]\n/ToUnicode " + std::to_string(base + 4) + " 0 R>>\nendobj\n");
    objects.push_back(std::to_string(base + 1) + " 0 obj\n<</Type /Font\n/FontDescriptor " +
                      std::to_string(base + 2) + " 0 R\n/BaseFont /AAAAAA+DejaVuSans\n"
                      "/Subtype /CIDFontType2\n/CIDToGIDMap /Identity\n/CIDSystemInfo <</Registry "
                      "(Adobe)\n/Ordering (Identity)\n/Supplement 0>>\n/W [0 [600] 43 [752] 72 [615] "
                      "79 [278]]\n/DW 0>>\nendobj\n");
    objects.push_back(std::to_string(base + 2) + " 0 obj\n<</Type /FontDescriptor\n/FontName "
                      "/AAAAAA+DejaVuSans\n/Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
                      "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80\n/FontFile2 " +
                      std::to_string(base + 3) + " 0 R>>\nendobj\n");
    objects.push_back(stream_object(base + 3, font, "/Length1 " + std::to_string(font.size()) + " "));
    objects.push_back(stream_object(base + 4, to_unicode));
  }
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (const auto& object : objects) {
    // The offset is taken before the object is appended, so it points at the first digit of its
    // number, which is where read_pdf checks for it.
    offsets.push_back(out.size());
    out += object;
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  // An entry is 20 characters: ten digits, a space, five digits, a space, the letter n, a space
  // and a newline. With the closing zero that needs 21 bytes.
  char entry[24];
  for (const auto offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<</Size " + std::to_string(objects.size() + 1) + "\n/Root 1 0 R>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Gives each test a scratch directory for files that external tools read and write. The process id
// in its name keeps test processes running at the same time apart, and TearDown removes it with
// all its contents.
class CompactPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("compact-pdf-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns standard output only, unless the command redirects more into it. The exit status is
  // dropped, so a tool that fails to start shows up merely as missing output.
  std::string run(const std::string& command) const {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (const auto n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
  }
  fs::path write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a tool is given the path.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }

  fs::path dir_;
};

TEST_F(CompactPdf, KeepsEachFontOnceWithTheGlyphsDrawnAndDrawsTheSame) {
  const std::string original = report_like_pdf();
  const std::string compact = compact_report_pdf(original);
  EXPECT_LT(compact.size(), original.size() / 10) << original.size() << " -> " << compact.size();
  // Object 13 is the second font's file. It becomes null instead of vanishing, so no other object
  // has to be renumbered, and both descriptors can point at object 8.
  EXPECT_NE(compact.find("13 0 obj\nnull\nendobj"), std::string::npos) << "the second copy stays";
  EXPECT_NE(compact.find("/FontFile2 8 0 R"), std::string::npos);

  const auto before = write("before.pdf", original);
  const auto after = write("after.pdf", compact);
  // Text stays selectable, and every pixel is the same ("o" is drawn though the widths omit it).
  EXPECT_EQ(run("pdftotext '" + after.string() + "' -"), run("pdftotext '" + before.string() + "' -"));
  EXPECT_NE(run("pdftotext '" + after.string() + "' -").find("Hello"), std::string::npos);
  run("pdftoppm -r 72 -png '" + before.string() + "' '" + (dir_ / "a").string() + "'");
  run("pdftoppm -r 72 -png '" + after.string() + "' '" + (dir_ / "b").string() + "'");
  // An assertion that stops the test: without the rendered page the comparison below would say
  // nothing about the drawing.
  ASSERT_TRUE(fs::exists(dir_ / "a-1.png"));
  // The AE metric counts the pixels that differ, so "0" means identical images. compare prints it
  // on standard error, hence the redirection, and null: discards the difference image.
  EXPECT_EQ(run("compare -metric AE '" + (dir_ / "a-1.png").string() + "' '" +
                (dir_ / "b-1.png").string() + "' null: 2>&1"),
            "0");
  EXPECT_EQ(compact_report_pdf(compact), compact) << "a second pass changes nothing";
}

TEST_F(CompactPdf, ContentItCannotReadOnlyLosesItsDuplicates) {
  // An inline image: the glyphs drawn are not known, so no font is cut.
  const std::string original = report_like_pdf("BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 EI\n");
  const std::string compact = compact_report_pdf(original);
  // The two font copies make up nearly the whole file, so dropping one leaves about half. The
  // bounds of 40 and 60 percent tell that from both copies staying and from the remaining one
  // being cut.
  EXPECT_LT(compact.size(), original.size() * 6 / 10);  // one copy of the font gone
  EXPECT_GT(compact.size(), original.size() * 4 / 10);  // the other kept whole
  EXPECT_NE(run("pdftotext '" + write("kept.pdf", compact).string() + "' -").find("Hello"),
            std::string::npos);
}

TEST_F(CompactPdf, DamagedFilesComeBackUnchangedOrStillReadable) {
  const std::string original = report_like_pdf();
  // The fixed seed makes the damage repeatable, so the round number printed on failure leads back
  // to the same input. The rounds split evenly: 100 truncations, 100 with flipped bits, 100 with
  // inserted digits.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string damaged = original;
    switch (round % 3) {
      case 0:
        damaged.resize(random() % damaged.size());
        break;
      case 1:
        for (int flips = 0; flips < 4; ++flips) damaged[random() % damaged.size()] ^= 1 << (random() % 8);
        break;
      default: {
        const std::size_t at = random() % damaged.size();
        damaged.insert(at, std::string(random() % 40, static_cast<char>('0' + random() % 10)));
      }
    }
    const std::string out = compact_report_pdf(damaged);  // must not crash or hang
    // The result is either the input byte for byte or strictly smaller; a rewrite that gains
    // nothing is not accepted.
    EXPECT_TRUE(out == damaged || out.size() < damaged.size()) << round;
  }
  for (const char* odd : {"", "%PDF-", "%PDF-1.4\nstartxref\n99999999\n%%EOF", "not a pdf"}) {
    EXPECT_EQ(compact_report_pdf(odd), odd);
  }
}

TEST(GlyphsOfWidths, ReadsBothFormsAndRefusesNonsense) {
  // A width array mixes two forms: "first [w w ...]" and "first last w". In the first case 0 [..]
  // gives 0, 3 5 317.87 gives 3 to 5, and 19 [1 2] gives 19 and 20. Malformed arrays yield the
  // empty set, the same as an empty array.
  const struct {
    const char* array;
    std::set<unsigned> glyphs;
  } cases[] = {
      {"[0 [600.09766] 3 5 317.87 19 [1 2]]", {0, 3, 4, 5, 19, 20}},
      {"[ 10 [ 500 ] ]", {10}},
      {"[]", {}},
      {"[3 1 500]", {}},       // a range that runs backwards
      {"[-4 [500]]", {}},      // a negative glyph
      {"[0 70000 500]", {}},   // past the last glyph id
      {"[1 2]", {}},           // a range without its width
  };
  for (const auto& c : cases) EXPECT_EQ(glyphs_of_widths(c.array), c.glyphs) << c.array;
}

}  // namespace
}  // namespace sagewell::report_pdf
