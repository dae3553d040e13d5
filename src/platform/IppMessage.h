#pragma once
// A reader of IPP messages in their binary encoding (version 1.x and 2.x): the header, the attribute groups, each
// attribute's values with their tags, and collections. The answer of a print server is outside input: every length
// is checked against what is left, and a message that is cut short or malformed is refused as a whole.
#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tv {

namespace ipptag {
// Delimiter tags: each starts a group (end-of-attributes ends the last one).
constexpr uint8_t OperationGroup = 0x01, JobGroup = 0x02, EndOfAttributes = 0x03, PrinterGroup = 0x04,
                  UnsupportedGroup = 0x05;
// Out-of-band values.
constexpr uint8_t Unsupported = 0x10, Unknown = 0x12, NoValue = 0x13;
constexpr uint8_t Integer = 0x21, Boolean = 0x22, Enum = 0x23;
constexpr uint8_t OctetString = 0x30, DateTime = 0x31, Resolution = 0x32, RangeOfInteger = 0x33, BeginCollection = 0x34,
                  TextWithLanguage = 0x35, NameWithLanguage = 0x36, EndCollection = 0x37;
constexpr uint8_t TextWithoutLanguage = 0x41, NameWithoutLanguage = 0x42, Keyword = 0x44, Uri = 0x45, UriScheme = 0x46,
                  Charset = 0x47, NaturalLanguage = 0x48, MimeMediaType = 0x49, MemberAttrName = 0x4A;
// The tag that says the value's first four octets hold the real tag.
constexpr uint8_t Extension = 0x7F;
// Resolution units.
constexpr uint8_t DotsPerInch = 3, DotsPerCm = 4;
} // namespace ipptag

// One value: its tag and its octets as sent (those of a collection are its members, read with
// IppMessage::readCollection).
struct IppValue {
    uint8_t tag = 0;
    std::string_view bytes;

    bool isInteger() const { return tag == ipptag::Integer || tag == ipptag::Enum; }
    int32_t integer() const; // an integer or enum; 0 for any other value
    bool boolean() const;
    // The text of a string value (name, text, keyword, uri, octetString...; a text or name with a language
    // without it); empty for any other value.
    std::string_view text() const;
    // Whether it is a string value at all (an empty one included); an out-of-band value (no-value, unknown) is not.
    bool isText() const;
    // A resolution: x and y, and the units (ipptag::DotsPerInch or DotsPerCm); false for any other value.
    bool resolution(int32_t& x, int32_t& y, uint8_t& units) const;
};

struct IppAttribute {
    std::string_view name;
    uint32_t firstValue = 0, valueCount = 0; // in IppMessage::values()
};

struct IppGroup {
    uint8_t tag = 0;                                 // a delimiter tag; 0 for the members of a collection
    uint32_t firstAttribute = 0, attributeCount = 0; // in IppMessage::attributes()
};

class IppMessage {
public:
    // Reads a whole message. It refers to the bytes, which must outlive it. False, with error() set and nothing
    // kept, when the bytes are no complete, well-formed message.
    bool read(std::string_view bytes);
    // Reads the members of a collection value into one group of tag 0 (nested collections stay values). The
    // value must come from a message whose bytes are still alive.
    bool readCollection(const IppValue& collection);

    int versionMajor() const { return major_; }
    int versionMinor() const { return minor_; }
    // The status code of an answer, or the operation of a request.
    int code() const { return code_; }
    int32_t requestId() const { return requestId_; }
    // The document data after the attributes, if any.
    std::string_view data() const { return data_; }

    const std::vector<IppGroup>& groups() const { return groups_; }
    const IppAttribute& attribute(uint32_t i) const { return attributes_[i]; }
    const IppValue& value(uint32_t i) const { return values_[i]; }
    const IppValue& firstValue(const IppAttribute& a) const { return values_[a.firstValue]; }
    // The first attribute of that name in the group, or nullptr.
    const IppAttribute* find(const IppGroup& group, std::string_view name) const;

    QString error() const { return error_; }

private:
    bool fail(size_t at, const char* what);
    // Reads one value item (tag, name, value) at pos; false at the end of the bytes or a malformed length.
    bool item(size_t& pos, uint8_t& tag, std::string_view& name, std::string_view& value);
    // Checks a value's octets against its tag.
    bool checkValue(size_t at, uint8_t tag, std::string_view value);
    // Reads collection members from pos through the closing end-collection item; with record, keeps the members
    // (of this level only) as attributes.
    bool members(size_t& pos, int depth, bool record);
    void clear();

    std::string_view bytes_;
    int major_ = 0, minor_ = 0, code_ = 0;
    int32_t requestId_ = 0;
    std::string_view data_;
    std::vector<IppGroup> groups_;
    std::vector<IppAttribute> attributes_;
    std::vector<IppValue> values_;
    QString error_;
};

} // namespace tv
