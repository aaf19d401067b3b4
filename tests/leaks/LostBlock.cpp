// Loses a block on purpose: the sanitizer build must end such a program with a failure, under
// the same suppressions as the program's own run.
#include <cstdlib>

int main() {
    void* volatile lost = std::malloc(64);
    lost = nullptr;
    return lost != nullptr;
}
