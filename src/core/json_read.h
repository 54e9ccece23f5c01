#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace merrow {

using Json = nlohmann::ordered_json;

// A record could not be read from JSON. Tells a missing field from one of the wrong type.
class JsonReadError : public std::runtime_error {
public:
    enum class Kind { missing, wrongType };
    JsonReadError(Kind kind, std::string key)
        : std::runtime_error((kind == Kind::missing ? "missing field \"" : "wrong type of field \"") + key + "\""),
          m_kind(kind), m_key(std::move(key))
    {}
    Kind kind() const { return m_kind; }
    const std::string &key() const { return m_key; }

private:
    Kind m_kind;
    std::string m_key;
};

namespace json_read {

inline const Json &object(const Json &value, const std::string &what = "record")
{
    if (!value.is_object())
        throw JsonReadError(JsonReadError::Kind::wrongType, what);
    return value;
}

inline const Json &field(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end())
        throw JsonReadError(JsonReadError::Kind::missing, key);
    return *it;
}

inline QString text(const Json &object, const char *key)
{
    const Json &value = field(object, key);
    if (!value.is_string())
        throw JsonReadError(JsonReadError::Kind::wrongType, key);
    return QString::fromStdString(value.get<std::string>());
}

inline bool boolean(const Json &object, const char *key)
{
    const Json &value = field(object, key);
    if (!value.is_boolean())
        throw JsonReadError(JsonReadError::Kind::wrongType, key);
    return value.get<bool>();
}

inline long long integer(const Json &object, const char *key)
{
    const Json &value = field(object, key);
    if (!value.is_number_integer())
        throw JsonReadError(JsonReadError::Kind::wrongType, key);
    return value.get<long long>();
}

// A JSON number of either kind (400 and 400.0 both read as 400.0).
inline double number(const Json &object, const char *key)
{
    const Json &value = field(object, key);
    if (!value.is_number())
        throw JsonReadError(JsonReadError::Kind::wrongType, key);
    return value.get<double>();
}

// A field that may be null or absent: null when so, else the value, which must pass `isRightType`.
inline const Json *optionalField(const Json &object, const char *key, bool (Json::*isRightType)() const noexcept)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    if (!((*it).*isRightType)())
        throw JsonReadError(JsonReadError::Kind::wrongType, key);
    return &*it;
}

// A JSON number with a fractional part (400.0); an integer (400) is the wrong type.
inline double decimal(const Json &object, const char *key)
{
    const Json &value = field(object, key);
    if (!value.is_number_float())
        throw JsonReadError(JsonReadError::Kind::wrongType, key);
    return value.get<double>();
}

inline std::optional<double> optionalDecimal(const Json &object, const char *key)
{
    if (const Json *value = optionalField(object, key, &Json::is_number_float))
        return value->get<double>();
    return std::nullopt;
}

inline std::optional<long long> optionalInteger(const Json &object, const char *key)
{
    if (const Json *value = optionalField(object, key, &Json::is_number_integer))
        return value->get<long long>();
    return std::nullopt;
}

inline std::optional<bool> optionalBoolean(const Json &object, const char *key)
{
    if (const Json *value = optionalField(object, key, &Json::is_boolean))
        return value->get<bool>();
    return std::nullopt;
}

inline const Json *optionalObject(const Json &object, const char *key)
{
    return optionalField(object, key, &Json::is_object);
}

// A required object or list.
inline const Json &objectField(const Json &object, const char *key)
{
    const Json &value = field(object, key);
    if (!value.is_object())
        throw JsonReadError(JsonReadError::Kind::wrongType, key);
    return value;
}

inline const Json &listField(const Json &object, const char *key)
{
    const Json &value = field(object, key);
    if (!value.is_array())
        throw JsonReadError(JsonReadError::Kind::wrongType, key);
    return value;
}

// A text that may be null or absent.
inline std::optional<QString> optionalText(const Json &object, const char *key)
{
    if (const Json *value = optionalField(object, key, &Json::is_string))
        return QString::fromStdString(value->get<std::string>());
    return std::nullopt;
}

} // namespace json_read

// Nesting deeper than this is refused while parsing. Parsing itself copes with any depth, but
// copying, comparing or writing out a value nested some ten thousand levels deep overflows the
// stack; nothing we read comes near this limit.
inline constexpr int maxJsonDepth = 64;

// Text that is not JSON, or nests objects and lists deeper than maxJsonDepth.
class JsonTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json_text_detail {

// One pass over the text that counts the objects and lists open at each point, skipping the
// insides of strings (escapes included). It does not check the syntax: the parser does that after.
template <class Iterator>
void checkNesting(Iterator begin, Iterator end)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (Iterator it = begin; it != end; ++it) {
        const char c = static_cast<char>(*it);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            if (++depth > maxJsonDepth)
                throw JsonTextError("the JSON text nests deeper than " + std::to_string(maxJsonDepth) + " levels");
            break;
        case '}':
        case ']':
            --depth;
            break;
        default:
            break;
        }
    }
}

} // namespace json_text_detail

// Parses JSON text from outside the program (a reply, a message, a file). Throws JsonTextError.
// A failure names the position only, never the text around it: stored records hold passwords and
// keys, and the error may reach a log line. Takes time linear in the size of the text: the depth
// is counted in a pass of its own (the parser's callback would rescan each list it grows).
template <class Bytes>
Json parseJsonText(const Bytes &text)
{
    json_text_detail::checkNesting(text.begin(), text.end());
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error &error) {
        throw JsonTextError("the text is not valid JSON (at byte " + std::to_string(error.byte) + ")");
    } catch (const Json::out_of_range &) {
        // A number beyond the range of a double ("1e999").
        throw JsonTextError("the text is not valid JSON (a number is too large)");
    }
}

inline std::string toStd(const QString &text)
{
    return text.toStdString();
}

} // namespace merrow
