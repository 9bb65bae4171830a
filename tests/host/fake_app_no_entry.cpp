// Application code without the entry symbol: the host must refuse it.
extern "C" int quarn_something_else() { return 42; }
