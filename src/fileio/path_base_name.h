#pragma once

// The position in path where its base name starts: the characters are
// examined from the last back to the second; at the first "\" or "/" the
// position just after it is the result, else the whole path. The first
// character is never examined.
const char* PathBaseName(const char* path);
char* PathBaseName(char* path);
