#pragma once
// Numbered inserts in texts, as the platform's message formatter fills them:
//   %1 .. %99        the argument, as text
//   %1!fmt!          the argument with a printf-style conversion: flags -+ #0,
//                    width, .precision, an ignored size (h l ll I64 ...), and
//                    one of d i u x X o c s S
//   %% %n %r %t %space %. %!   a percent sign, line feed, carriage return, tab,
//                    space, full stop, exclamation mark
//   %0               ends the text
//   %1{one|other}    the words that agree with the number of argument 1: "one"
//                    when it is the number 1, "other" for any other number or
//                    a text ("%1!d! %1{picture waits|pictures wait}")
// The arguments are typed values, never read through a format: an insert of a
// number with !s! gives its decimal text, a text with a numeric conversion is
// given as it is. Without a 64-bit size, u x X o show negative numbers as 32-bit
// values, as the platform does. An insert whose argument is missing or whose
// conversion is not understood stays in the result as written.
#include "platform/types.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

struct FormatArg : std::variant<std::int64_t, std::string>
{
    template <std::integral T>
    FormatArg(T v) : variant(static_cast<std::int64_t>(v))
    {
    }
    FormatArg(std::string s) : variant(std::move(s)) {}
    FormatArg(std::string_view s) : variant(std::string(s)) {}
    FormatArg(const char* s) : variant(std::string(s ? s : "")) {}
};

std::string FormatString(std::string_view format, std::span<const FormatArg> args);
inline std::string FormatString(std::string_view format, std::initializer_list<FormatArg> args)
{
    return FormatString(format, std::span<const FormatArg>(args.begin(), args.size()));
}
// The text of a string-table id with its inserts filled.
std::string FormatString(UINT textId, std::initializer_list<FormatArg> args);
