#include "hosts/posix/text_lines.h"

#include <cstdio>
#include <cstdlib>

void ForEachLine(const std::string& path, const std::function<bool(std::string& line)>& each) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return;
    }
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&buffer, &capacity, file)) >= 0) {
        std::string line(buffer, static_cast<size_t>(length));
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        if (!each(line)) {
            break;
        }
    }
    std::free(buffer);
    std::fclose(file);
}
