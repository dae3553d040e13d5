/*
 * Decodes a binary IPP message into three flat vectors: a group names a run of attributes, and an
 * attribute a run of values, by first index and count. read() walks the top-level items and passes
 * the inside of a collection to members(), which calls itself for nested ones. readCollection()
 * later runs members() again over one collection value, this time keeping what it finds. A failure
 * goes through fail(), which empties the vectors, so no half-read message stays visible. Names and
 * values are views into the caller's bytes, not copies.
 */
#include "platform/IppMessage.h"

namespace tv {

namespace {

// Deeper nesting than any printer attribute uses; it bounds the recursion an answer can ask for.
constexpr int kMaxDepth = 16;

// The casts to uint8_t matter because char may be signed: without them an octet of 0x80 or more
// would widen to a negative number. The octets 01 90 give 400. The caller has to know that two
// octets are there.
uint16_t be16(const char* p) {
    return uint16_t((uint8_t(p[0]) << 8) | uint8_t(p[1]));
}

// Each octet becomes a uint32_t before it is shifted, so a high first octet does not overflow an
// int. FF FF FF FF gives -1.
int32_t be32(const char* p) {
    return int32_t((uint32_t(uint8_t(p[0])) << 24) | (uint32_t(uint8_t(p[1])) << 16) | (uint32_t(uint8_t(p[2])) << 8) |
                   uint32_t(uint8_t(p[3])));
}

// A delimiter is a single octet with no name or lengths behind it, so callers test for it before
// they let item() read on.
bool isDelimiter(uint8_t tag) {
    return tag < 0x10;
}

} // namespace

// The length is tested here as well as in checkValue(), so a value filled in by other code cannot
// make be32() read past its end.
int32_t IppValue::integer() const {
    return isInteger() && bytes.size() == 4 ? be32(bytes.data()) : 0;
}

bool IppValue::boolean() const {
    return tag == ipptag::Boolean && bytes.size() == 1 && bytes[0] != 0;
}

std::string_view IppValue::text() const {
    if (tag == ipptag::TextWithLanguage || tag == ipptag::NameWithLanguage) {
        // Checked when read: language length, language, text length, text.
        const size_t lang = be16(bytes.data());
        // With the language "en" and the text "Tray" the octets are 00 02, e n, 00 04, T r a y:
        // lang is 2, the text length stands at offset 4 and the text starts at offset 6.
        return bytes.substr(4 + lang, be16(bytes.data() + 2 + lang));
    }
    return isText() ? bytes : std::string_view();
}

// text() returns the octets only for the tags listed here, so a tag added to this list becomes
// readable there too.
bool IppValue::isText() const {
    switch (tag) {
    case ipptag::TextWithLanguage:
    case ipptag::NameWithLanguage:
    case ipptag::OctetString:
    case ipptag::TextWithoutLanguage:
    case ipptag::NameWithoutLanguage:
    case ipptag::Keyword:
    case ipptag::Uri:
        return true;
    default:
        return false;
    }
}

bool IppValue::resolution(int32_t& x, int32_t& y, uint8_t& units) const {
    // Nine octets: two numbers of four and one for the units. On false the output arguments keep
    // what they held.
    if (tag != ipptag::Resolution || bytes.size() != 9)
        return false;
    x = be32(bytes.data());
    y = be32(bytes.data() + 4);
    units = uint8_t(bytes[8]);
    return true;
}

void IppMessage::clear() {
    major_ = minor_ = code_ = 0;
    requestId_ = 0;
    data_ = {};
    groups_.clear();
    attributes_.clear();
    values_.clear();
}

// The result is false in every case, so a caller can refuse and report in one return statement.
// The error is set after clear(), and the position counts from the start of bytes_: inside
// readCollection() that is the start of the collection, not of the message.
bool IppMessage::fail(size_t at, const char* what) {
    clear();
    error_ = QStringLiteral("the IPP message is malformed at byte %1: %2").arg(at).arg(QLatin1String(what));
    return false;
}

// An item is a tag, a two-octet name length, the name, a two-octet value length and the value. For
// 21 00 01 n 00 04 and four octets, pos moves by 3, 1, 2 and 4. Callers pass a pos inside the
// bytes, so size - pos cannot wrap. On false pos may already have moved, which is why they report
// the position they saved before the call.
bool IppMessage::item(size_t& pos, uint8_t& tag, std::string_view& name, std::string_view& value) {
    const size_t size = bytes_.size();
    const char* b = bytes_.data();
    if (size - pos < 3)
        return false;
    tag = uint8_t(b[pos]);
    const size_t nameLength = be16(b + pos + 1);
    pos += 3;
    // The two extra octets are the value length behind the name, read right after this check.
    if (size - pos < nameLength + 2)
        return false;
    name = bytes_.substr(pos, nameLength);
    pos += nameLength;
    const size_t valueLength = be16(b + pos);
    pos += 2;
    if (size - pos < valueLength)
        return false;
    value = bytes_.substr(pos, valueLength);
    pos += valueLength;
    return true;
}

// Tags with a fixed size only set expected and are compared at the end; those with lengths of
// their own return from their case. Other tags pass with any length. A refusal has already called
// fail(), so callers just return false.
bool IppMessage::checkValue(size_t at, uint8_t tag, std::string_view value) {
    size_t expected = 0;
    switch (tag) {
    case ipptag::Integer:
    case ipptag::Enum:
        expected = 4;
        break;
    case ipptag::Boolean:
        expected = 1;
        break;
    case ipptag::DateTime:
        expected = 11;
        break;
    case ipptag::Resolution:
        expected = 9;
        break;
    case ipptag::RangeOfInteger:
        expected = 8;
        break;
    case ipptag::TextWithLanguage:
    case ipptag::NameWithLanguage: {
        if (value.size() < 4)
            return fail(at, "a text with language shorter than its lengths");
        const size_t lang = be16(value.data());
        // This has to come before the next test, which reads the text length at offset 2 + lang. A
        // language of 2 and a text of 4 need exactly 4 + 2 + 4 = 10 octets.
        if (value.size() < 4 + lang)
            return fail(at, "a language longer than its value");
        if (4 + lang + be16(value.data() + 2 + lang) != value.size())
            return fail(at, "a text with language whose lengths do not add up");
        return true;
    }
    case ipptag::Extension:
        if (value.size() < 4)
            return fail(at, "an extended value without its type");
        return true;
    default:
        return true;
    }
    if (value.size() != expected)
        return fail(at, "a value of the wrong length for its type");
    return true;
}

// Starts behind the begin-collection item and returns with pos behind the matching end item.
// member says that some member name has been seen, needValue that the latest name still lacks its
// value. Several values may follow one name; they all count for that member.
bool IppMessage::members(size_t& pos, int depth, bool record) {
    // Top-level collections start at depth 1, so sixteen levels are accepted and a seventeenth is
    // refused.
    if (depth > kMaxDepth)
        return fail(pos, "collections nested too deeply");
    bool member = false, needValue = false;
    for (;;) {
        const size_t at = pos;
        if (pos >= bytes_.size())
            return fail(at, "cut short inside a collection");
        if (isDelimiter(uint8_t(bytes_[pos])))
            return fail(at, "a collection that does not end");
        uint8_t tag = 0;
        std::string_view name, value;
        if (!item(pos, tag, name, value))
            return fail(at, "cut short inside a collection");
        if (!name.empty())
            return fail(at, "a named value inside a collection");
        // The end of the collection and the next member name both close the member before them, so
        // both need it to have a value.
        if (tag == ipptag::EndCollection || tag == ipptag::MemberAttrName) {
            if (needValue)
                return fail(at, "a collection member without a value");
            if (tag == ipptag::EndCollection)
                return true;
            if (value.empty())
                return fail(at, "a collection member without a name");
            if (record) {
                // The next value pushed will land at index values_.size(), so the run starts there
                // and its count grows from 0 as values arrive.
                attributes_.push_back({value, uint32_t(values_.size()), 0});
                ++groups_.back().attributeCount;
            }
            member = needValue = true;
            continue;
        }
        if (!member)
            return fail(at, "a collection value before the first member name");
        if (!checkValue(at, tag, value))
            return false;
        if (tag == ipptag::BeginCollection) {
            const size_t start = pos;
            // A nested collection is checked and its end found, but nothing in it is kept;
            // recording it would mix its members with those of this level.
            if (!members(pos, depth + 1, false))
                return false;
            // The view runs through the nested end item, because readCollection() needs that item
            // to find the end again.
            value = bytes_.substr(start, pos - start);
        }
        if (record) {
            values_.push_back({tag, value});
            ++attributes_.back().valueCount;
        }
        needValue = false;
    }
}

bool IppMessage::read(std::string_view bytes) {
    clear();
    error_.clear();
    bytes_ = bytes;
    const char* b = bytes.data();
    // Eight octets of header and at least the tag that ends the attributes.
    if (bytes.size() < 9)
        return fail(bytes.size(), "cut short in its header");
    if (b[0] != 1 && b[0] != 2)
        return fail(0, "not an IPP message of version 1 or 2");
    const int major = b[0], minor = uint8_t(b[1]), code = be16(b + 2);
    const int32_t requestId = be32(b + 4);
    size_t pos = 8;
    bool inAttribute = false;
    for (;;) {
        const size_t at = pos;
        if (pos >= bytes.size())
            return fail(at, "cut short before the end of its attributes");
        uint8_t tag = uint8_t(b[pos]);
        if (isDelimiter(tag)) {
            if (tag == 0)
                return fail(at, "a reserved delimiter tag");
            ++pos;
            if (tag == ipptag::EndOfAttributes)
                break;
            // Resetting inAttribute keeps a nameless value at the start of this group from joining
            // the last attribute of the group before.
            groups_.push_back({tag, uint32_t(attributes_.size()), 0});
            inAttribute = false;
            continue;
        }
        if (groups_.empty())
            return fail(at, "an attribute before the first group");
        std::string_view name, value;
        if (!item(pos, tag, name, value))
            return fail(at, "cut short inside an attribute");
        if (tag == ipptag::EndCollection || tag == ipptag::MemberAttrName)
            return fail(at, "a collection item outside a collection");
        // An empty name means one more value for the attribute before it: an attribute sent with
        // two values becomes one entry with a valueCount of 2.
        if (name.empty()) {
            if (!inAttribute)
                return fail(at, "an additional value without its attribute");
        } else {
            // The attribute is stored before its value is checked. That is harmless because a
            // refusal clears everything, so a kept attribute has at least one value, as
            // firstValue() requires.
            attributes_.push_back({name, uint32_t(values_.size()), 0});
            ++groups_.back().attributeCount;
            inAttribute = true;
        }
        if (!checkValue(at, tag, value))
            return false;
        if (tag == ipptag::BeginCollection) {
            const size_t start = pos;
            if (!members(pos, 1, false))
                return false;
            value = bytes.substr(start, pos - start);
        }
        values_.push_back({tag, value});
        ++attributes_.back().valueCount;
    }
    major_ = major;
    minor_ = minor;
    code_ = code;
    requestId_ = requestId;
    // pos stands just behind the end tag; when nothing follows, the data is an empty view.
    data_ = bytes.substr(pos);
    return true;
}

bool IppMessage::readCollection(const IppValue& collection) {
    clear();
    error_.clear();
    bytes_ = collection.bytes;
    if (collection.tag != ipptag::BeginCollection)
        return fail(0, "a value that is no collection");
    // members() counts what it records in groups_.back(), so this group must exist before the
    // call.
    groups_.push_back({0, 0, 0});
    size_t pos = 0;
    if (!members(pos, 1, true))
        return false;
    if (pos != bytes_.size())
        return fail(pos, "bytes after the end of a collection");
    return true;
}

// The group has to come from this message, since its indexes point into attributes_. Names are
// compared exactly, case included.
const IppAttribute* IppMessage::find(const IppGroup& group, std::string_view name) const {
    for (uint32_t i = group.firstAttribute; i < group.firstAttribute + group.attributeCount; ++i)
        if (attributes_[i].name == name)
            return &attributes_[i];
    return nullptr;
}

} // namespace tv
