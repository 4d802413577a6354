/*
 * Decodes Windows executables and version resources from raw bytes into plain structures, for
 * tests to compare with what they expect. Parse walks the headers to the section table, then uses
 * the sections to turn the addresses of the import and resource directories into file offsets.
 * ParseVersion works apart from that, on the bytes of one version resource, and builds a tree of
 * nodes whose UTF-16 text Utf8 and TextValue convert. Integer reads go through a bounds-checked
 * Reader, and malformed input ends in a std::runtime_error, not a partial result.
 */
#include "pe_reader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pe {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// A view of the input with little-endian reads. It does not own the bytes, so they must outlive
// it; copying it is cheap, and the functions below take it by value.
struct Reader {
    std::span<const std::uint8_t> bytes;

    void Need(std::size_t at, std::size_t n) const {
        // Subtracting instead of adding at + n keeps a huge offset from wrapping round. With 10
        // bytes, at 8 and n 4 fail because 4 > 2.
        if (at > bytes.size() || n > bytes.size() - at) Fail("read past the end at " + std::to_string(at));
    }
    std::uint16_t U16(std::size_t at) const {
        Need(at, 2);
        return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    }
    std::uint32_t U32(std::size_t at) const {
        Need(at, 4);
        // The upper half is widened before the shift; as a promoted int it could overflow into the
        // sign bit.
        return static_cast<std::uint32_t>(U16(at)) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
    }
};

struct Section {
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// Flattens the resource tree, whose levels are type, then name, then language. Offsets inside the
// tree count from its root, but the data it leads to is given by image address, which is why the
// sections are needed as well.
class ResourceTree {
public:
    ResourceTree(Reader file, std::size_t rootOffset, std::vector<Section> sections)
        : file_(file), root_(rootOffset), sections_(std::move(sections)) {}

    std::vector<Resource> Leaves() {
        std::vector<Resource> out;
        for (const Entry& type : Directory(0)) {
            // The levels are fixed: the first two must lead to directories and the third to data,
            // so any other shape is refused.
            if (!type.isDirectory) Fail("resource type entry is not a directory");
            for (const Entry& name : Directory(type.target)) {
                if (!name.isDirectory) Fail("resource name entry is not a directory");
                for (const Entry& lang : Directory(name.target)) {
                    if (lang.isDirectory) Fail("resource language entry is a directory");
                    Resource r;
                    r.type = type.id;
                    r.typeName = type.name;
                    r.id = name.id;
                    r.idName = name.name;
                    r.language = lang.id;
                    r.data = Data(lang.target);
                    out.push_back(std::move(r));
                }
            }
        }
        return out;
    }

private:
    struct Entry {
        std::uint32_t id = 0;
        std::u16string name;
        bool isDirectory = false;
        std::uint32_t target = 0;  // offset from the tree's start
    };

    std::vector<Entry> Directory(std::uint32_t offset) {
        if (++depth_ > 64) Fail("resource tree too deep");
        const std::size_t at = root_ + offset;
        // The 16-byte directory header ends with two counts, of named and of numbered entries. The
        // 8-byte entries of both kinds follow in one run, so the sum covers them.
        const std::size_t count = std::size_t{file_.U16(at + 12)} + file_.U16(at + 14);
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t e = at + 16 + i * 8;
            const std::uint32_t nameField = file_.U32(e);
            const std::uint32_t targetField = file_.U32(e + 4);
            Entry entry;
            // The top bit marks a name: the other bits are the offset of a 16-bit length, in
            // UTF-16 units, followed by the text. Without it the field is the numeric id, and the
            // name stays empty.
            if (nameField & 0x80000000u) {
                const std::size_t n = root_ + (nameField & 0x7fffffffu);
                const std::uint16_t length = file_.U16(n);
                for (std::size_t k = 0; k < length; ++k) entry.name += static_cast<char16_t>(file_.U16(n + 2 + 2 * k));
            } else {
                entry.id = nameField;
            }
            // The top bit again chooses the kind: 0x80000018 is a directory at offset 0x18, and
            // 0x18 alone is a data entry there.
            entry.isDirectory = (targetField & 0x80000000u) != 0;
            entry.target = targetField & 0x7fffffffu;
            entries.push_back(entry);
        }
        return entries;
    }

    Bytes Data(std::uint32_t offset) const {
        const std::size_t at = root_ + offset;
        // An address in the loaded image, unlike the root-relative offsets around it.
        const std::uint32_t rva = file_.U32(at);
        const std::uint32_t size = file_.U32(at + 4);
        const std::size_t from = FileOffset(rva, size);
        // FileOffset trusts the section header's sizes; this checks the range against the bytes
        // really present before they are copied.
        file_.Need(from, size);
        return Bytes(file_.bytes.begin() + from, file_.bytes.begin() + from + size);
    }

    // The whole range must lie in one section's stored bytes. For a section at 0x3000 stored at
    // 0x800, address 0x3050 becomes 0x850.
    std::size_t FileOffset(std::uint32_t rva, std::uint32_t size) const {
        for (const Section& s : sections_) {
            if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize &&
                size <= s.rawSize - (rva - s.virtualAddress)) {
                return s.rawOffset + (rva - s.virtualAddress);
            }
        }
        Fail("resource data outside every section");
    }

    Reader file_;
    std::size_t root_;
    std::vector<Section> sections_;
    int depth_ = 0;
};

// Maps a single address and promises nothing about the bytes after it; callers read on through
// Reader, which checks each access.
std::size_t OffsetOf(const std::vector<Section>& sections, std::uint32_t rva) {
    for (const Section& s : sections)
        if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize) return s.rawOffset + (rva - s.virtualAddress);
    Fail("address " + std::to_string(rva) + " outside every section");
}

std::string CString(Reader r, std::size_t at) {
    std::string out;
    for (;; ++at) {
        r.Need(at, 1);
        if (r.bytes[at] == 0) return out;
        // Tested after the zero check, so a name of exactly 4096 bytes is still accepted.
        if (out.size() == 4096) Fail("unterminated name");
        out += static_cast<char>(r.bytes[at]);
    }
}

// The import directory: 20-byte descriptors up to one whose name is 0, each
// with a lookup table of 4-byte (PE32) or 8-byte entries up to a 0 entry.
std::vector<Import> ReadImports(Reader r, const std::vector<Section>& sections, std::uint32_t rva, bool pe32) {
    std::vector<Import> out;
    for (std::size_t d = OffsetOf(sections, rva);; d += 20) {
        const std::uint32_t lookup = r.U32(d);
        const std::uint32_t name = r.U32(d + 12);
        const std::uint32_t thunks = r.U32(d + 16);
        if (name == 0) return out;
        if (out.size() == 1024) Fail("too many imported DLLs");
        Import dll;
        dll.dll = CString(r, OffsetOf(sections, name));
        const std::size_t width = pe32 ? 4 : 8;
        // Without a lookup table, the address table is read in its place; in the file it holds the
        // same entries until the loader overwrites them.
        for (std::size_t t = OffsetOf(sections, lookup ? lookup : thunks);; t += width) {
            const std::uint64_t entry = pe32 ? r.U32(t) : r.U32(t) | std::uint64_t{r.U32(t + 4)} << 32;
            if (entry == 0) break;
            if (dll.functions.size() == 65536) Fail("too many imports from " + dll.dll);
            // The top bit means import by ordinal: 0x80000011 is listed as "#17". Otherwise the
            // entry is the address of a 2-byte hint with the name right behind it, hence the + 2.
            if (entry >> (pe32 ? 31 : 63))
                dll.functions.push_back(std::string("#").append(std::to_string(entry & 0xffff)));
            else
                dll.functions.push_back(CString(r, OffsetOf(sections, static_cast<std::uint32_t>(entry)) + 2));
        }
        out.push_back(std::move(dll));
    }
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays. Version nodes are aligned from the start
// of the block, so ParseNode keeps offsets into the whole block.
std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Reads one node: three 16-bit fields, a NUL-terminated UTF-16 key, the value and then the
// children, with padding between. `end` is the parent's end, which no child may pass.
VersionNode ParseNode(Reader r, std::size_t at, std::size_t end, int depth) {
    if (depth > 16) Fail("version block too deep");
    const std::size_t length = r.U16(at);
    const std::size_t valueLength = r.U16(at + 2);
    VersionNode node;
    node.type = r.U16(at + 4);
    // At least the 6 header bytes are required, which also guarantees that the parent's loop over
    // its children moves forward.
    if (length < 6 || at + length > end) Fail("version node length out of bounds");
    const std::size_t nodeEnd = at + length;
    std::size_t p = at + 6;
    for (;; p += 2) {
        if (p + 2 > nodeEnd) Fail("version key not terminated");
        const std::uint16_t c = r.U16(p);
        if (c == 0) break;
        node.key += static_cast<char16_t>(c);
    }
    p = Align4(p + 2);
    // Text values give their length in UTF-16 units, binary ones in bytes: a length of 4 is 8
    // bytes of text.
    const std::size_t valueBytes = node.type == 1 ? valueLength * 2 : valueLength;
    if (valueBytes > 0) {
        if (p + valueBytes > nodeEnd) Fail("version value out of bounds");
        node.value.assign(r.bytes.begin() + p, r.bytes.begin() + p + valueBytes);
        p += valueBytes;
    }
    // Whatever is left of the node after the value is children. Padding is skipped before each
    // one, and may carry p past nodeEnd after the last.
    for (p = Align4(p); p < nodeEnd; p = Align4(p)) {
        node.children.push_back(ParseNode(r, p, nodeEnd, depth + 1));
        p += r.U16(p);
    }
    return node;
}

}  // namespace

// Binary mode keeps the bytes unchanged. A file that cannot be opened throws, while an empty one
// gives empty Bytes.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot open " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An absent import or resource directory leaves its list empty; one that is present but cannot be
// read throws.
Image Parse(std::span<const std::uint8_t> bytes) {
    const Reader r{bytes};
    if (r.U16(0) != 0x5a4d) Fail("no MZ header");
    // The old DOS header keeps the offset of the PE header at 0x3c.
    const std::size_t pe = r.U32(0x3c);
    if (r.U32(pe) != 0x00004550) Fail("no PE signature");
    Image image;
    image.machine = r.U16(pe + 4);
    const std::size_t sectionCount = r.U16(pe + 6);
    const std::size_t optionalSize = r.U16(pe + 20);
    const std::size_t opt = pe + 24;
    image.magic = r.U16(opt);
    if (image.magic != 0x10b && image.magic != 0x20b) Fail("unknown optional header");
    // Offset 68 holds for both formats: PE32+ drops one 4-byte field before it and widens the
    // image base by 4.
    image.subsystem = r.U16(opt + 68);
    // PE32+ widens four stack and heap sizes from 4 to 8 bytes, moving the directories from 96 to
    // 112. Their count is the 4 bytes just before them.
    const std::size_t directories = opt + (image.magic == 0x10b ? 96 : 112);
    const std::uint32_t directoryCount = r.U32(directories - 4);

    std::vector<Section> sections;
    for (std::size_t i = 0; i < sectionCount; ++i) {
        // The section table follows the optional header, whose size comes from the file header;
        // each entry is 40 bytes.
        const std::size_t s = opt + optionalSize + i * 40;
        sections.push_back({r.U32(s + 12), r.U32(s + 8), r.U32(s + 20), r.U32(s + 16)});
    }
    // Directory entries are 8 bytes, address first: entry 1 is the imports and entry 2 the
    // resources. The count is checked before either is read.
    if (directoryCount > 1 && r.U32(directories + 8) != 0)
        image.imports = ReadImports(r, sections, r.U32(directories + 8), image.magic == 0x10b);
    if (directoryCount <= 2) return image;
    const std::uint32_t resourceRva = r.U32(directories + 2 * 8);
    if (resourceRva == 0) return image;
    for (const Section& s : sections) {
        if (resourceRva >= s.virtualAddress && resourceRva - s.virtualAddress < s.rawSize) {
            ResourceTree tree(r, s.rawOffset + (resourceRva - s.virtualAddress), sections);
            image.resources = tree.Leaves();
            return image;
        }
    }
    Fail("resource directory outside every section");
}

VersionNode ParseVersion(std::span<const std::uint8_t> block) {
    const Reader r{block};
    return ParseNode(r, 0, block.size(), 0);
}

std::string Utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size()) {
            // Joins a surrogate pair and steps over its second unit: 0xd83d, 0xde00 gives 0x10000
            // + 0xf400 + 0x200 = 0x1f600.
            c = 0x10000 + ((c - 0xd800) << 10) + (text[++i] - 0xdc00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// Pairs the value's bytes low byte first, ignoring an odd last byte. Only NULs at the end are
// removed; one inside the text is kept.
std::string TextValue(const VersionNode& node) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < node.value.size(); i += 2) {
        text += static_cast<char16_t>(node.value[i] | node.value[i + 1] << 8);
    }
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return Utf8(text);
}

}  // namespace pe
