// A JSON object on one line, built field by field, for the transcript.
// The text grows in one string: every field is quoted straight into it.
#pragma once

#include <string>
#include <string_view>

class JsonObject {
public:
    JsonObject() { text_.reserve(128); }  // room for a transcript line's usual fields

    JsonObject& String(std::string_view name, std::string_view utf8);
    JsonObject& Number(std::string_view name, long value);
    JsonObject& Bool(std::string_view name, bool value);
    JsonObject& Null(std::string_view name);
    // A value that is already JSON (an array or an object).
    JsonObject& Raw(std::string_view name, std::string_view json);

    // The finished object, without a line end.
    std::string Finish() const;
    // The finished object and its line end, for a transcript line; the
    // object takes no more fields afterwards.
    std::string_view FinishLine();

private:
    void Name(std::string_view name);
    std::string text_ = "{";
};

// A JSON string literal: quotes, backslashes and control characters
// escaped; everything else (UTF-8 included) as it is.
std::string JsonQuote(std::string_view utf8);
