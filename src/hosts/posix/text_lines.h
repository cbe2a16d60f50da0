// Reading a host text file line by line, without iostreams (the stub is
// linked statically, and they would double its size).
#pragma once

#include <functional>
#include <string>

// Calls each with every line of the file at path, without its line feed,
// until each returns false, the file ends, or limit bytes have been read (a
// line cut there is the last). Only a regular file has lines: one that
// cannot be opened, a device, a FIFO or a folder has none, and is never
// waited for.
void ForEachLine(const std::string& path, size_t limit, const std::function<bool(std::string& line)>& each);
