// The test runner. Under Wine, windows are asked to be unmanaged before the
// first one is made: Wine's X11 driver otherwise waits up to 2 s for a
// window manager to withdraw every window that closes, and the test
// display has none.
#include <gtest/gtest.h>

#include <windows.h>

namespace {

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (UnderWine()) {
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", L"Managed", REG_SZ,
                    L"N", sizeof L"N");
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
