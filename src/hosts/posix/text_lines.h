// Reading a host text file line by line, without iostreams (the stub is
// linked statically, and they would double its size).
#pragma once

#include <functional>
#include <string>

// Calls each with every line of the file at path, without its line feed,
// until each returns false or the file ends. A file that cannot be opened
// has no lines.
void ForEachLine(const std::string& path, const std::function<bool(std::string& line)>& each);
