// Running a piece of a test as another account: a forked child that drops
// to "nobody" before it runs the piece. Only root can do that; tests skip
// elsewhere.
#pragma once

#include <functional>
#include <sys/types.h>

namespace dravlin::test {

// True when this process may become another account.
bool can_become_another_account();

// A child running `work` as nobody; its result (0 to 125) becomes the
// child's exit status. The child is killed and reaped when the object goes.
class AsAnotherAccount {
public:
    explicit AsAnotherAccount(std::function<int()> work);
    ~AsAnotherAccount();
    AsAnotherAccount(const AsAnotherAccount&) = delete;
    AsAnotherAccount& operator=(const AsAnotherAccount&) = delete;

    // Waits for the child; its exit status, or -1 when it did not exit by
    // itself (it could not become nobody: 126).
    int wait();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

}  // namespace dravlin::test
