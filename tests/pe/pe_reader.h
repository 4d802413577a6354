// A small reader for the parts of a PE file that the tests check: the file
// and optional headers, the import directory, the resource tree and version
// blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pe {

using Bytes = std::vector<std::uint8_t>;

// Reads a whole file; throws std::runtime_error if it cannot.
Bytes ReadFile(const std::string& path);

// One leaf of the resource tree. A level named by a string rather than a
// number has its name in typeName / idName and 0 in type / id.
struct Resource {
    std::uint32_t type = 0;
    std::u16string typeName;
    std::uint32_t id = 0;
    std::u16string idName;
    std::uint32_t language = 0;
    Bytes data;
};

// The functions a program takes from one DLL, by name ("#n": by ordinal).
struct Import {
    std::string dll;
    std::vector<std::string> functions;
};

struct Image {
    std::uint16_t machine = 0;        // file header
    std::uint16_t magic = 0;          // optional header: 0x10B is PE32
    std::uint16_t subsystem = 0;
    std::vector<Import> imports;      // in the import directory's order
    std::vector<Resource> resources;  // in the tree's order
};

// Parses a PE image; throws std::runtime_error on anything malformed.
Image Parse(std::span<const std::uint8_t> file);

// One node of a version resource: the block itself or any block or value
// below it. A text value (type 1) keeps its UTF-16 code units as bytes.
struct VersionNode {
    std::u16string key;
    std::uint16_t type = 0;
    Bytes value;
    std::vector<VersionNode> children;
};

VersionNode ParseVersion(std::span<const std::uint8_t> block);

// A text value without its terminating NULs, as UTF-8.
std::string TextValue(const VersionNode& node);

std::string Utf8(const std::u16string& text);

}  // namespace pe
