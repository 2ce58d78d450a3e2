from tolva_sdk.libs.native_loader import load_library

__all__ = ["load_library"]
