// Only here to build the tests' shared precompiled headers.
