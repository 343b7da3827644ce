#pragma once

// The contract between the host and the web view library (webview.dll / libwebview.so beside the
// app library), which the host loads only when the first web view is asked for.

class WebViewFactory;

inline constexpr int quorviWebViewAbiVersion = 1;
inline constexpr const char* quorviWebViewEntryName = "quorvi_web_view_factory";

// The library's factory, kept for the life of the process; null for another abiVersion.
using QuorviWebViewEntry = WebViewFactory* (*)(int abiVersion);
