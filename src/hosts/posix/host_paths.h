// DOS-form paths and host paths.
//
// A DOS-form path uses "\" or "/" as separators and the DOS character set.
// On the host there is one file tree and no drives: a leading drive letter
// and colon ("C:", any letter) names the host's root, so C:\TEMP is /TEMP
// and C:TEMP is TEMP, relative to the current directory like any path
// without a leading separator. Names are UTF-8 on the host side.
//
// Aliases: a host name that the character sets cannot carry (a letter that
// the DOS or the Windows set lacks, as in a Cyrillic "Загрузки" or "€.sfx",
// or one of "\", "?", "*", ":" that DOS reads otherwise) gets a DOS alias,
// as Windows gives a long name its short one: up to six of the name's ASCII
// letters and digits, "~", six hex digits that the whole name hashes to, and
// the name's extension when it is plain ASCII ("отчёт 2024.txt" becomes
// "2024~3C9A1F.txt"). Every path the host hands out uses the aliases, and
// every path it is given has them resolved back, so each can be opened
// again. An alias names the first entry of its folder that has it; a name
// that exists as it is spelled is never taken for an alias.
#pragma once

#include <string>
#include <string_view>

// Whether the last name of a DOS-form path may hold the wildcards "*" and
// "?", as a search's pattern does.
enum DosNames { PlainNames, WildcardsInName };

// The host path of a DOS-form path: drive dropped, separators turned into
// "/", names converted from the DOS set to UTF-8. Empty when a name holds a
// character that DOS refuses in names: "?" or "*" (but for wildcards that
// names allows in the last name), or ":" anywhere but after a leading drive
// letter.
std::string HostPathFromDos(std::string_view dosPath, DosNames names = PlainNames);

// The same for a DOS-form path whose names are UTF-8 already.
std::string HostPathFromUtf8DosForm(std::string_view dosPath);

// The DOS form of one host name: the name in the DOS set when it survives
// both sets unchanged, else its alias.
std::string DosNameFromHost(std::string_view name);

// The DOS form of a host path: "/" turned into "\", each name in its DOS
// form, and "C:" in front of an absolute path. When that is longer than
// limit bytes, names are given their aliases, the first ones first, as far
// as that makes it fit: the path opens again, however deep it lies.
std::string DosPathFromHost(std::string_view hostPath, size_t limit = std::string_view::npos);

// A host path whose existing names, as far as they go, are each given
// their alias when the sets cannot carry them; the names after the first
// one that is not there stay as they are spelled. The host resolves the
// aliases again, so the path names the same folder once it has passed
// through the sets.
std::string CarriedHostPath(std::string_view hostPath);

// An absolute host path for hostPath, made from the current directory when
// it is relative, with "." and ".." components and repeated separators
// resolved by their spelling (symbolic links are not followed).
std::string AbsoluteHostPath(std::string_view hostPath);
