// The task start-up: picks the backend and runs the self-extractor.
#include "startup/startup.h"

int main() {
    return RunSelfExtractor(1);
}
