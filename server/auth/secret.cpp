/*
 * Hands out the signing key, with its file as the lasting copy. An existing file is checked for
 * permissions and then decoded; otherwise random bytes are drawn, written as hex and decoded
 * again. Both paths end in from_hex, so the first start and later ones return the same bytes.
 */
#include "auth/secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "store/files.h"

namespace sagewell {
namespace {

constexpr std::size_t kSecretBytes = 32;

std::string from_hex(const std::string& hex) {
  std::vector<unsigned char> bin(kSecretBytes);
  std::size_t len = 0;
  // Blanks and line ends are skipped, so the newline written after the digits does no harm. The
  // length check catches short files: 62 digits decode cleanly but give 31 bytes.
  if (sodium_hex2bin(bin.data(), bin.size(), hex.data(), hex.size(), " \n\r\t", &len, nullptr) !=
          0 ||
      len != kSecretBytes) {
    throw std::runtime_error("secret file must hold 64 hexadecimal digits");
  }
  return std::string(bin.begin(), bin.end());
}

}  // namespace

std::string load_or_create_secret(const std::filesystem::path& file) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  if (std::filesystem::exists(file)) {
    if (open_to_others(file)) {
      throw std::runtime_error("secret file " + file.string() +
                               " is readable by other users; restrict it with chmod 600 (or remove it "
                               "to create a new one, which signs out every session)");
    }
    std::ifstream in(file);
    std::string hex((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return from_hex(hex);
  }
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  unsigned char raw[kSecretBytes];
  randombytes_buf(raw, sizeof raw);
  // Two digits per byte and a closing NUL: 65 characters.
  char hex[kSecretBytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  // O_EXCL: never overwrite a secret another process created meanwhile.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    // The file appeared after the exists check above, so this second call takes the reading branch
    // and both processes share one secret.
    if (errno == EEXIST) return load_or_create_secret(file);
    throw std::runtime_error("cannot create secret file " + file.string());
  }
  std::string text = std::string(hex) + "\n";
  // A short write counts as a failure too, since a cut-off secret could not be read back.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  sodium_memzero(raw, sizeof raw);
  if (!ok) throw std::runtime_error("cannot write secret file " + file.string());
  return from_hex(text);
}

}  // namespace sagewell
