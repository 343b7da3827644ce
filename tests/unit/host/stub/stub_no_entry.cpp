// An app library without the entry, for the host's tests.
extern "C" __attribute__((visibility("default"))) int quorvi_something_else()
{
    return 0;
}
