// Build-time tool: turns files into a C++ source/header pair that exposes each file's bytes as a
// std::string_view, optionally Brotli-compressed, so that the program carries its scripts and
// assets without reading anything from disk at run time.
//
// usage: velquor_embed --namespace NS --header OUT.h --source OUT.cpp --include INCLUDE_NAME
//                      [--base DIR] [--brotli] FILE...
// Each file is named in the table by its path relative to --base (default: the working folder)
// and gets a constant named after that path with every character outside [A-Za-z0-9] turned into '_'.
#include <brotli/encode.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Options {
  std::string name_space;
  fs::path header;
  fs::path source;
  std::string include_name;
  fs::path base = fs::current_path();
  bool brotli = false;
  std::vector<fs::path> files;
};

struct Entry {
  std::string table_name;
  std::string identifier;
  std::string bytes;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) {
        std::cerr << "velquor_embed: " << arg << " needs a value\n";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--namespace") {
      if (!(v = value())) return std::nullopt;
      options.name_space = *v;
    } else if (arg == "--header") {
      if (!(v = value())) return std::nullopt;
      options.header = *v;
    } else if (arg == "--source") {
      if (!(v = value())) return std::nullopt;
      options.source = *v;
    } else if (arg == "--include") {
      if (!(v = value())) return std::nullopt;
      options.include_name = *v;
    } else if (arg == "--base") {
      if (!(v = value())) return std::nullopt;
      options.base = *v;
    } else if (arg == "--brotli") {
      options.brotli = true;
    } else if (arg.rfind("--", 0) == 0) {
      std::cerr << "velquor_embed: unknown option " << arg << "\n";
      return std::nullopt;
    } else {
      options.files.emplace_back(arg);
    }
  }
  if (options.name_space.empty() || options.header.empty() || options.source.empty() ||
      options.include_name.empty()) {
    std::cerr << "velquor_embed: --namespace, --header, --source and --include are required\n";
    return std::nullopt;
  }
  return options;
}

std::string identifier_for(const std::string& table_name) {
  std::string id;
  for (const char c : table_name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    id += alnum ? c : '_';
  }
  if (id.empty() || (id[0] >= '0' && id[0] <= '9')) {
    id.insert(0, "_");
  }
  return id;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::optional<std::string> brotli_compress(const std::string& input) {
  std::string output(BrotliEncoderMaxCompressedSize(input.size()), '\0');
  size_t size = output.size();
  if (output.empty() ||
      !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             input.size(), reinterpret_cast<const uint8_t*>(input.data()), &size,
                             reinterpret_cast<uint8_t*>(output.data()))) {
    return std::nullopt;
  }
  output.resize(size);
  return output;
}

std::optional<std::vector<Entry>> load_entries(const Options& options) {
  std::vector<Entry> entries;
  std::map<std::string, std::string> identifiers;
  for (const auto& file : options.files) {
    auto bytes = read_file(file);
    if (!bytes) {
      std::cerr << "velquor_embed: cannot read " << file << "\n";
      return std::nullopt;
    }
    if (options.brotli) {
      bytes = brotli_compress(*bytes);
      if (!bytes) {
        std::cerr << "velquor_embed: Brotli compression of " << file << " failed\n";
        return std::nullopt;
      }
    }
    Entry entry;
    entry.table_name = fs::absolute(file).lexically_relative(fs::absolute(options.base)).generic_string();
    entry.identifier = identifier_for(entry.table_name);
    entry.bytes = std::move(*bytes);
    if (auto [it, inserted] = identifiers.emplace(entry.identifier, entry.table_name); !inserted) {
      std::cerr << "velquor_embed: " << entry.table_name << " and " << it->second
                << " map to the same name " << entry.identifier << "\n";
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string string_literal(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

std::string header_text(const Options& options, const std::vector<Entry>& entries) {
  std::ostringstream out;
  out << "// Generated by velquor_embed; do not edit.\n#pragma once\n#include <cstddef>\n"
         "#include <string_view>\n\nnamespace "
      << options.name_space << " {\n\n";
  out << "// Contents" << (options.brotli ? ", Brotli-compressed," : "") << " of each embedded file.\n";
  for (const auto& entry : entries) {
    out << "extern const std::string_view " << entry.identifier << ";\n";
  }
  out << "\nstruct EmbeddedFile {\n  std::string_view name;\n  std::string_view data;\n};\n\n"
         "inline constexpr bool brotli_compressed = "
      << (options.brotli ? "true" : "false") << ";\n"
      << "inline constexpr std::size_t file_count = " << entries.size() << ";\n"
      << "// Every file with its path relative to the embedding base, in the order given.\n"
         "extern const EmbeddedFile files[file_count == 0 ? 1 : file_count];\n\n}  // namespace "
      << options.name_space << "\n";
  return out.str();
}

std::string source_text(const Options& options, const std::vector<Entry>& entries) {
  std::ostringstream out;
  out << "// Generated by velquor_embed; do not edit.\n#include " << string_literal(options.include_name)
      << "\n\nnamespace " << options.name_space << " {\nnamespace {\n\n";
  for (const auto& entry : entries) {
    // A byte list rather than a string literal: any byte is allowed and no literal length limit applies.
    out << "constexpr unsigned char " << entry.identifier << "_bytes[] = {";
    for (size_t i = 0; i < entry.bytes.size(); ++i) {
      out << (i % 24 == 0 ? "\n  " : "") << static_cast<unsigned>(static_cast<unsigned char>(entry.bytes[i]))
          << ",";
    }
    out << "\n  0};\n\n";
  }
  out << "}  // namespace\n\n";
  for (const auto& entry : entries) {
    out << "const std::string_view " << entry.identifier << "{reinterpret_cast<const char*>("
        << entry.identifier << "_bytes), " << entry.bytes.size() << "};\n";
  }
  out << "\nconst EmbeddedFile files[file_count == 0 ? 1 : file_count] = {\n";
  for (const auto& entry : entries) {
    out << "  {" << string_literal(entry.table_name) << ", " << entry.identifier << "},\n";
  }
  out << "};\n\n}  // namespace " << options.name_space << "\n";
  return out.str();
}

// Writes only when the text changed, so that an unchanged input does not rebuild its users.
bool write_if_changed(const fs::path& path, const std::string& text) {
  if (auto current = read_file(path); current && *current == text) {
    return true;
  }
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "velquor_embed: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    return 2;
  }
  const auto entries = load_entries(*options);
  if (!entries) {
    return 1;
  }
  const bool written = write_if_changed(options->header, header_text(*options, *entries)) &&
                       write_if_changed(options->source, source_text(*options, *entries));
  return written ? 0 : 1;
}
