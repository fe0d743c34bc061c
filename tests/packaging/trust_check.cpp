// Asks Windows whether a file's Authenticode signature is trusted, as the shell does before it
// runs a downloaded program: WinVerifyTrust with the generic verification action, no user
// interface, no revocation check (the test authority publishes no revocation list). Built with
// mingw-w64 for the packaging tests, which run it under Wine.
//
//   trust_check.exe [--trust AUTHORITY.pem] FILE
//
// --trust adds the authority to the current user's root store first, for good.
// Prints one line and exits with its status:
//   0 "trusted"   1 "unsigned"   2 "untrusted root"   3 "bad signature"   4 "refused 0x<result>"
//   5 a usage or store error
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int report(int status, const char* text, unsigned long result = 0) {
  if (status == 4) {
    std::printf("%s 0x%08lX\n", text, result);
  } else {
    std::printf("%s\n", text);
  }
  return status;
}

// The authority's DER bytes from a PEM file; empty when it holds none.
std::vector<BYTE> read_authority(const wchar_t* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string pem = text.str();
  DWORD size = 0;
  if (pem.empty() || !CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                           CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    return {};
  }
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            der.data(), &size, nullptr, nullptr)) {
    return {};
  }
  der.resize(size);
  return der;
}

// Adds the authority to the current user's root store (on a real machine Windows would ask).
bool trust_authority(const wchar_t* path) {
  std::vector<BYTE> der = read_authority(path);
  if (der.empty()) return false;
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!store) return false;
  bool ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                             CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  return ok;
}

// The Authenticode policy's verdict on the chain built for the first signer.
LONG judge_signer_chain(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  if (!signer || !signer->pChainContext) return TRUST_E_NOSIGNATURE;
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof(policy);
  // No revocation list to fetch: the test authority publishes none.
  policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof(status);
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, signer->pChainContext, &policy, &status)) {
    return static_cast<LONG>(GetLastError());
  }
  return static_cast<LONG>(status.dwError);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int next = 1;
  if (argc == 4 && std::wstring(argv[1]) == L"--trust") {
    if (!trust_authority(argv[2])) return report(5, "cannot add the authority to the root store");
    next = 3;
  }
  if (argc != next + 1) return report(5, "usage: trust_check.exe [--trust AUTHORITY.pem] FILE");

  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = argv[next];
  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // Wine's WinVerifyTrust checks the signature but not where its chain ends, so the chain it
  // built for the signer is judged too: by the Authenticode chain policy, which Windows applies
  // inside WinVerifyTrust.
  if (result == ERROR_SUCCESS) result = judge_signer_chain(data.hWVTStateData);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

  switch (static_cast<unsigned long>(result)) {
    case ERROR_SUCCESS: return report(0, "trusted");
    case static_cast<unsigned long>(TRUST_E_NOSIGNATURE): return report(1, "unsigned");
    case static_cast<unsigned long>(CERT_E_UNTRUSTEDROOT):
    case static_cast<unsigned long>(CERT_E_CHAINING):
      return report(2, "untrusted root");
    case static_cast<unsigned long>(TRUST_E_BAD_DIGEST): return report(3, "bad signature");
    default: return report(4, "refused", static_cast<unsigned long>(result));
  }
}
