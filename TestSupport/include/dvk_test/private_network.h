// A network namespace of the test process's own (Linux), for tests of programs that keep
// the service's machine-wide default endpoint.
#ifndef DVK_TEST_PRIVATE_NETWORK_H
#define DVK_TEST_PRIVATE_NETWORK_H

namespace dvk_test {

// Moves this process (and so every child it starts) into a network namespace of its own,
// where the service's machine-wide endpoint name meets nobody else. As root directly,
// otherwise inside a user namespace of its own where the kernel allows one; false when
// neither could be done. Done once per process.
bool EnterPrivateNetwork();

}  // namespace dvk_test

#endif  // DVK_TEST_PRIVATE_NETWORK_H
