"""Argument rules shared by every public method of the package.

An int argument takes any number, converted as ``int()`` converts it; a bool argument
is taken by its truth value; str and bytes arguments must be exactly of that type; a
payload is bytes or bytearray; a callback is callable or None. A rejected argument raises
TypeError, always before the method has any effect.
"""

import numbers


def as_int(value, name="value"):
    if type(value) is int:
        return value
    if isinstance(value, numbers.Number):
        return int(value)
    raise TypeError(f"{name} must be a number, not {type(value).__name__}")


def as_bool(value):
    return bool(value)


def require_str(value, name="value"):
    if type(value) is not str:
        raise TypeError(f"{name} must be str, not {type(value).__name__}")
    return value


def require_optional_str(value, name="value"):
    if value is None:
        return None
    return require_str(value, name)


def require_bytes(value, name="value"):
    if type(value) is not bytes:
        raise TypeError(f"{name} must be bytes, not {type(value).__name__}")
    return value


def require_optional_bytes(value, name="value"):
    if value is None:
        return None
    return require_bytes(value, name)


def require_payload(value, name="data"):
    if not isinstance(value, (bytes, bytearray)):
        raise TypeError(f"{name} must be bytes or bytearray, not {type(value).__name__}")
    return value


def require_optional_callable(value, name="callback"):
    # Checked at registration: a non-callable would otherwise fail on every package.
    if value is not None and not callable(value):
        raise TypeError(f"{name} must be callable or None, not {type(value).__name__}")
    return value
