/* A minimal in-process COM server for the example: registering it writes its class under
   HKEY_CLASSES_ROOT\CLSID with the DLL as its InprocServer32, unregistering removes that key.
   It makes no objects. DEMO_CLASS_ID and DEMO_CLASS_NAME are given by the build. */
#include <windows.h>

static HINSTANCE g_module;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

static const char kClassKey[] = "CLSID\\" DEMO_CLASS_ID;
static const char kServerKey[] = "CLSID\\" DEMO_CLASS_ID "\\InprocServer32";

__declspec(dllexport) HRESULT WINAPI DllRegisterServer(void) {
  char path[MAX_PATH];
  HKEY key;
  DWORD length = GetModuleFileNameA(g_module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return E_FAIL;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, kClassKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) !=
      ERROR_SUCCESS) {
    return E_ACCESSDENIED;
  }
  RegSetValueExA(key, NULL, 0, REG_SZ, (const BYTE*)DEMO_CLASS_NAME, sizeof DEMO_CLASS_NAME);
  RegCloseKey(key);
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, kServerKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) !=
      ERROR_SUCCESS) {
    return E_ACCESSDENIED;
  }
  RegSetValueExA(key, NULL, 0, REG_SZ, (const BYTE*)path, length + 1);
  RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, (const BYTE*)"Apartment", 10);
  RegCloseKey(key);
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI DllUnregisterServer(void) {
  RegDeleteKeyA(HKEY_CLASSES_ROOT, kServerKey);
  RegDeleteKeyA(HKEY_CLASSES_ROOT, kClassKey);
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID class_id, REFIID interface_id,
                                                       void** object) {
  (void)class_id;
  (void)interface_id;
  if (object != NULL) *object = NULL;
  return CLASS_E_CLASSNOTAVAILABLE;
}

__declspec(dllexport) HRESULT WINAPI DllCanUnloadNow(void) { return S_OK; }
