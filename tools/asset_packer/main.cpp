// sagewell-asset-packer <interface build folder> <output .cpp>
// Rewrites the output only when its text changes, so an unchanged interface
// does not recompile the shell.
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>

#include "asset_packer/pack.h"

// Exit status 2 means wrong arguments and 1 means a failure; an output that was already up to date
// counts as success.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sagewell-asset-packer <interface build folder> <output .cpp>\n";
    return 2;
  }
  try {
    const auto assets = sagewell::tools::pack_directory(argv[1]);
    bool has_document = false;
    // Packed paths start with a slash and are relative to the root, so only a document at the top
    // level matches; "/docs/index.html" does not.
    for (const auto& asset : assets) has_document |= asset.path == "/index.html";
    if (!has_document) {
      std::cerr << "sagewell-asset-packer: " << argv[1]
                << " has no index.html; build the interface first (make build)\n";
      return 1;
    }
    const std::string source = sagewell::tools::emit_table_source(assets);
    // A missing output file reads as empty text here rather than as an error, so a first run sees
    // a difference and writes the file.
    std::ifstream existing(argv[2], std::ios::binary);
    const std::string previous{std::istreambuf_iterator<char>(existing),
                               std::istreambuf_iterator<char>()};
    if (previous != source) {
      std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
      out << source;
      if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    }
  } catch (const std::exception& error) {
    std::cerr << "sagewell-asset-packer: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
