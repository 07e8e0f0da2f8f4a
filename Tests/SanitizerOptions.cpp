// Defaults the sanitizer runtimes ask for, linked into every test binary (unused without sanitizers), so the
// tests behave the same under ctest and when run by hand.
extern "C" {

const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

// Third-party noise only: never suppress a leak of our own code here.
const char* __lsan_default_suppressions()
{
    // SDL's video start-up leaves a D-Bus connection buffer behind.
    return "leak:libdbus-1.so\n";
}
}
