// The object the shared precompiled header is built beside; it compiles nothing of its own.
