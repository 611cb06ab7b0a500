// The object that the test code's precompiled header is made with
// (CMakeLists.txt, zl_test_pch); it holds nothing of its own.
