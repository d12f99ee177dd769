"""Keeps the secrets of URLs out of file names, records and logs.

A URL's secrets are the password of its userinfo (also as HTTP basic authentication sends it, in base64)
and the values of its credential query parameters (signed-URL signatures, access tokens, API keys). Texts
shown to people hide them in every spelling: as written, percent-encoded in either case, form-encoded, with
the escapes of JSON and ``repr``, or as HTML character references; so are the credentials of every HTTP
authorization header written in them.
"""

from __future__ import annotations

import base64
import functools
import html.entities
import json
import os
import re
from collections.abc import Callable, Iterable, Iterator, Sequence
from contextlib import contextmanager
from typing import Any, NoReturn
from urllib.parse import unquote, unquote_plus, urlsplit, urlunsplit

HIDDEN = "***"

# Query parameters whose value is a credential, by exact lower-case name or by ending.
_SECRET_PARAMETERS = frozenset({"sig", "key", "apikey", "api_key", "api-key", "auth", "authorization", "pwd", "passwd"})
_SECRET_PARAMETER_ENDINGS = ("token", "signature", "credential", "secret", "password")
# A value this short is hidden where it stands in a URL, but not wherever else it appears.
_MIN_LOOSE_SECRET = 4

# The authority of a URL written in a text, and one name=value pair of a query or fragment.
# The scheme, user name and password have a bounded length: without a bound, the search for the "://" or
# "@" that ends them would run on from every start in a long run of such characters (minified script
# or style), at a cost that grows with the square of the run.
_AUTHORITY = re.compile(r"(?i)\b([a-z][a-z0-9+.\-]{0,63}://)([^/?#\s'\"<>\\]*)")
# User information written without its scheme, as in ``alice:secret@host``: a user name and its colon, then
# the password up to the last "@" before a host in the run of characters that a password holds. The run's
# last "@" is found once per run, so a long password costs no search back from every start.
_BARE_USER = re.compile(r"(?<![\w/:.@%~+\-])[\w.~%!$&'()*+,;=\-]{1,256}+:")
_PASSWORD_RUN = re.compile(r"[^\s/?#'\"<>]+")
_HOST_START = re.compile(r"[\[\w\-]")
_FORM_SPELLINGS = {" ": {"+"}, "+": {" "}}
_PARAMETER = re.compile(r"(?<=[?&;#])([^=&;#?\s'\"<>]+)=([^&;#\s'\"<>]*)")
# An HTTP authorization header written in a text (as sent, in a dict's or a JSON object's form, or in a
# command line): its name, a colon or an equals sign, an optional scheme ("Basic", "Bearer"), then the
# credentials as one token (already hidden, when a secret of the URL was found in it).
_AUTHORIZATION = re.compile(
    r"(?i)(\b(?:proxy-)?authorization\b['\"]?\s{0,16}[:=]\s{0,16}['\"]?(?:[a-z][\w.+\-]{0,31}\s{1,16})?)[\w\-.~+/*]+=*"
)


def is_secret_parameter(name: str) -> bool:
    """True for a query parameter whose value is a credential (``token``, ``sig``, ``X-Amz-Signature``...)."""
    lowered = unquote_plus(name).strip().lower()
    return lowered in _SECRET_PARAMETERS or lowered.endswith(_SECRET_PARAMETER_ENDINGS)


def hide_in_text(text: str) -> str:
    """``text`` with the password and credential query values of every URL written in it shown as ``***``."""
    text = _hide_bare_userinfo(_AUTHORITY.sub(_hidden_authority, text))
    return _AUTHORIZATION.sub(rf"\1{HIDDEN}", _PARAMETER.sub(_hidden_parameter, text))


def redact_url(url: str) -> str:
    """The URL with its password and credential query values shown as ``***``, for logs and messages."""
    try:
        parts = urlsplit(url)
        password = parts.password
    except ValueError:
        password = None
    if password is not None:
        userinfo, _, host = parts.netloc.rpartition("@")
        url = url.replace(parts.netloc, f"{userinfo.split(':', 1)[0]}:{HIDDEN}@{host}", 1)
    return hide_in_text(url)


def hide_password(text: str, url: str) -> str:
    """``text`` with the URL's secrets, in any spelling and wherever they appear, and those of any
    other URL written in it shown as ``***``."""
    return hide_secrets(text, url_secrets(url))


def hide_secrets(text: str, secrets: Iterable[str]) -> str:
    """``text`` with each of ``secrets``, in any spelling, and the secrets of every URL in it shown as ``***``."""
    pattern = _spellings(tuple(sorted(set(secrets))))
    if pattern is not None:
        text = pattern.sub(HIDDEN, text)
    return hide_in_text(text)


def hide_in_error(error: BaseException, hide: Callable[[str], str]) -> BaseException:
    """Rewrite ``error`` and every error it chains so that none of their texts holds what ``hide`` hides;
    answer the error to raise in its place.

    A printed traceback shows each chained error's text; their text attributes are rewritten too, and an
    error whose class prints a text made from other things (an attribute's attribute), or whose fields
    cannot be set (a frozen dataclass), prints the hidden text. An error of such a class that refuses the
    subclass that prints it hidden is replaced by a ``SecretsHiddenError`` of its nearest built-in class.
    A group's own message is fixed when the group is made, so a group whose message holds what ``hide``
    hides, or that holds an error replaced, is made anew of its class, and the errors that chained the old
    one chain the new one. The answer is ``error`` itself unless it is replaced or made anew.
    """
    chain = error_chain(error)
    for current in chain:
        _hide_fields_of(current, hide)
    replaced: dict[int, BaseException] = {}
    # Members and chained errors before the errors that hold them, whose text may show theirs; a group's
    # text is its message, hidden when the group is made anew.
    for current in reversed(chain):
        if not isinstance(current, BaseExceptionGroup) and (stand_in := _hide_text_of(current, hide)) is not None:
            replaced[id(current)] = stand_in
    replaced.update(_rebuilt_groups(chain, hide, replaced))
    for current in [replaced.get(id(old), old) for old in reversed(chain)]:
        _link_replaced(current, replaced)
        if isinstance(current, BaseExceptionGroup):
            _hide_text_of(current, hide)
    return replaced.get(id(error), error)


@contextmanager
def secrets_hidden_in_errors(url: str) -> Iterator[None]:
    """An error that leaves the block, and every error it chains, shows none of the URL's secrets."""
    try:
        yield
    except BaseException as error:  # a group holding an interrupt too; the interrupt itself goes on as it is
        hidden = hide_in_error(error, lambda text: hide_password(text, url))
        if hidden is error:
            raise
        _raise_with_its_own_chain(hidden)


def _raise_with_its_own_chain(error: BaseException) -> NoReturn:
    """Raise ``error`` in place of the error being handled, chaining what it chained, not that error: the
    one it replaces shows what it hid."""
    chained = (error.__cause__, error.__context__, error.__suppress_context__)
    try:
        raise error
    finally:
        _link(error, "__cause__", chained[0])
        _link(error, "__context__", chained[1])
        _link(error, "__suppress_context__", chained[2])


def error_chain(error: BaseException) -> list[BaseException]:
    """``error`` and every error it chains, as cause or as context or as a member of a group, each once."""
    chain: list[BaseException] = []
    seen: set[int] = set()
    pending: list[BaseException | None] = [error]
    while pending:
        current = pending.pop()
        if current is None or id(current) in seen:
            continue
        seen.add(id(current))
        chain.append(current)
        pending += [current.__cause__, current.__context__]
        if isinstance(current, BaseExceptionGroup):
            pending += current.exceptions
    return chain


def url_secrets(url: str) -> list[str]:
    """The URL's password (as written and in the base64 of HTTP basic authentication) and the values of its
    credential query and fragment parameters."""
    try:
        parts = urlsplit(url)
        password = parts.password
    except (ValueError, TypeError, AttributeError):
        return []
    secrets = [password, *_basic_credentials(parts.username or "", password)] if password else []
    for pair in re.split(r"[&;]", parts.query) + re.split(r"[&;]", parts.fragment):
        name, equals, value = pair.partition("=")
        if equals and value and is_secret_parameter(name) and len(unquote(value)) >= _MIN_LOOSE_SECRET:
            secrets.append(value)
    return secrets


def _basic_credentials(user: str, password: str) -> list[str]:
    """The base64 forms in which HTTP clients send the user name and password of a URL: its user information
    percent-decoded, encoded in Latin-1 (requests, urllib3) or in UTF-8 (httpx)."""
    pair = f"{unquote(user)}:{unquote(password)}"
    forms = []
    for encoding in ("latin-1", "utf-8"):
        try:
            forms.append(base64.b64encode(pair.encode(encoding)).decode("ascii"))
        except UnicodeEncodeError:
            continue
    return list(dict.fromkeys(forms))


def without_userinfo(url: str) -> str:
    """The URL with its user name and password left out, for file names and stored records."""
    userinfo = _userinfo(url)
    if userinfo is None:
        return url
    stripped = url.replace(userinfo + "@", "", 1)
    if stripped != url:
        return stripped
    parts = urlsplit(url)
    return urlunsplit(parts._replace(netloc=parts.netloc.rpartition("@")[2]))


def without_secret_parameters(url: str) -> str:
    """The URL without its fragment and without its credential query parameters, for file names."""
    head, _, query = url.partition("#")[0].partition("?")
    kept = [pair for pair in re.split(r"[&;]", query) if pair and not is_secret_parameter(pair.partition("=")[0])]
    return head + ("?" + "&".join(kept) if kept else "")


def strip_credentials(value: Any, url: str) -> Any:
    """``value`` with the URL's user information removed from every text in it, at any depth.

    For answers of outside services that echo the address they fetched.
    """
    userinfo = _userinfo(url)
    if userinfo is None:
        return value
    return _strip(value, userinfo + "@", url_password(url))


def _strip(value: Any, userinfo: str, password: str | None) -> Any:
    if isinstance(value, str):
        value = value.replace(userinfo, "")
        return value.replace(password, HIDDEN) if password else value
    if isinstance(value, dict):
        return {_strip(key, userinfo, password): _strip(item, userinfo, password) for key, item in value.items()}
    if isinstance(value, list | tuple):
        return type(value)(_strip(item, userinfo, password) for item in value)
    return value


def _userinfo(url: str) -> str | None:
    try:
        netloc = urlsplit(url).netloc
    except (ValueError, TypeError):
        return None
    userinfo, at, _ = netloc.rpartition("@")
    return userinfo if at else None


def url_password(url: str) -> str | None:
    """The password of the URL's userinfo, or none."""
    try:
        return urlsplit(url).password
    except ValueError:
        return None


def _hidden_authority(match: re.Match[str]) -> str:
    userinfo, at, host = match.group(2).rpartition("@")
    user, colon, _ = userinfo.partition(":")
    if not at or not colon:
        return match.group(0)
    return f"{match.group(1)}{user}:{HIDDEN}@{host}"


def _hide_bare_userinfo(text: str) -> str:
    runs = _runs_with_host_at(text)
    pieces: list[str] = []
    kept = index = 0
    for user in _BARE_USER.finditer(text):
        password_start = user.end()
        while index < len(runs) and runs[index][1] <= password_start:
            index += 1
        if user.start() < kept or index == len(runs) or not runs[index][0] <= password_start < runs[index][2]:
            continue
        pieces += [text[kept:password_start], HIDDEN]
        kept = runs[index][2]
    return "".join(pieces) + text[kept:]


def _runs_with_host_at(text: str) -> list[tuple[int, int, int]]:
    """Start, end and last "@" that a host follows, of each run of password characters that has one."""
    runs = []
    for run in _PASSWORD_RUN.finditer(text):
        at = text.rfind("@", run.start(), run.end())
        while at != -1 and not _HOST_START.match(text, at + 1, run.end()):
            at = text.rfind("@", run.start(), at)
        if at != -1:
            runs.append((run.start(), run.end(), at))
    return runs


def _hidden_parameter(match: re.Match[str]) -> str:
    # A value hidden already stays as it stands, with what follows it: hiding a hidden text changes nothing,
    # which is how an error's printed text is told to hold no secret.
    if not match.group(2) or match.group(2).startswith(HIDDEN) or not is_secret_parameter(match.group(1)):
        return match.group(0)
    return f"{match.group(1)}={HIDDEN}"


@functools.lru_cache(maxsize=256)
def _spellings(secrets: tuple[str, ...]) -> re.Pattern[str] | None:
    """One pattern that finds each secret as written, percent-decoded, percent-encoded or escaped."""
    forms = sorted({form for secret in secrets if secret for form in (secret, unquote(secret))}, key=len, reverse=True)
    if not forms:
        return None
    return re.compile("|".join("".join(_character_spellings(character) for character in form) for form in forms))


def _character_spellings(character: str) -> str:
    encoded = character.encode("utf-8", "surrogatepass")
    point = ord(character)
    spellings = [re.escape(character), "".join("%" + _any_case_hex(byte) for byte in encoded)]
    # JSON escapes a quote, a backslash and control characters, and may escape a slash; ``repr`` a backslash
    # and a quote; a form-encoded space is a "+", and form decoding turns a "+" into a space.
    escaped = {json.dumps(character)[1:-1], repr(character)[1:-1], "\\" + character if character in "'\"/" else character}
    escaped |= _FORM_SPELLINGS.get(character, set())
    spellings += [re.escape(spelling) for spelling in sorted(escaped - {character}) if spelling.isascii()]
    spellings.append(r"\\u" + _any_case_hex(point, 4) if point <= 0xFFFF else r"\\U" + _any_case_hex(point, 8))
    if not character.isascii():
        spellings.append("".join(r"\\x" + _any_case_hex(byte) for byte in encoded))
    spellings += _html_references(character)
    return "(?:" + "|".join(spellings) + ")"


def _html_references(character: str) -> list[str]:
    """HTML's decimal, hexadecimal and named references to the character, as a browser reads them."""
    point = ord(character)
    references = [f"&#0*{point};?", "&#[xX]0*" + _any_case_hex(point, 1) + ";?"]
    return references + [re.escape("&" + name) for name in _html_names().get(character, ())]


@functools.cache
def _html_names() -> dict[str, list[str]]:
    """HTML's named references by the character they stand for, longest first (with and without the semicolon)."""
    names: dict[str, list[str]] = {}
    for name, value in sorted(html.entities.html5.items(), key=lambda item: -len(item[0])):
        if len(value) == 1:
            names.setdefault(value, []).append(name)
    return names


def _any_case_hex(value: int, digits: int = 2) -> str:
    return "".join(f"[{digit}{digit.upper()}]" if digit.isalpha() else digit for digit in f"{value:0{digits}x}")


def _hide_fields_of(error: BaseException, hide: Callable[[str], str]) -> None:
    _replace_if_hidden(error, "args", hide)
    for kind, names in _FIELDS_BESIDE_ARGS:
        if isinstance(error, kind):
            for name in names:
                _replace_if_hidden(error, name, hide)
    # Notes and the texts an error keeps beside its message, alone or in lists, tuples and dicts.
    for name in list(vars(error)):
        _replace_if_hidden(error, name, hide)


def _hide_text_of(error: BaseException, hide: Callable[[str], str]) -> BaseException | None:
    """An error whose text is made from something else still shows none of it: its text becomes its argument
    where that makes it print the hidden text, else its text and representation are shown hidden. Answers
    the error to put in its place where neither can be done, else none.

    The representation is looked at only where the class makes its own: the built-in one shows the arguments,
    hidden already, and a group's shows its members, each looked at on its own.
    """
    text = _printed(str, error)
    hidden = hide(text)
    leaks = hidden != text
    if leaks:
        arguments = error.args
        leaks = not _assigned(error, "args", (hidden,)) or _printed(str, error) != hidden
        if leaks:  # the class prints from fields of its own, or keeps its arguments
            _assigned(error, "args", arguments)
    if not leaks and type(error).__repr__ is not BaseException.__repr__:
        representation = _printed(repr, error)
        leaks = hide(representation) != representation
    if not leaks:
        return None
    return _shown_hidden(error, (hidden, hide(_printed(repr, error))))


def _printed(show: Callable[[BaseException], str], error: BaseException) -> str:
    try:
        return show(error)
    except Exception:  # an error whose text cannot be made shows none
        return ""


# Where an error that prints its text from things of its own keeps the hidden text and representation.
_SHOWN = "_shown_hidden"


def _shown_hidden(error: BaseException, shown: tuple[str, str]) -> BaseException | None:
    """Have ``error`` print ``shown`` (its text and representation): it becomes of a subclass of its class,
    named as it is, that prints them, so that ``except`` clauses and tracebacks see its class. Where its class
    refuses that subclass (or is built in), answers a ``SecretsHiddenError`` to raise in its place."""
    try:
        _link(error, "__class__", _class_showing_hidden(type(error)))
    except Exception:  # a built-in class, or one that refuses subclasses (its metaclass, its __init_subclass__)
        return _stand_in(error, shown)
    vars(error)[_SHOWN] = shown
    return None


class SecretsHiddenError(BaseException):
    """Raised in place of an error whose text held a secret that its class can be made neither to hide nor to
    print hidden. Each one is also of the original's nearest built-in class, so that the ``except`` clauses
    that caught the original catch it; its text is the original's, hidden, and it chains what the original
    chained, not the original itself."""

    def __str__(self) -> str:
        return vars(self)[_SHOWN][0]

    def __repr__(self) -> str:
        return vars(self)[_SHOWN][1]

    def __reduce__(self) -> tuple[Any, ...]:
        return _remade_stand_in, (_built_in_base(type(self)), vars(self)[_SHOWN], getattr(self, "__notes__", None))


def _stand_in(error: BaseException, shown: tuple[str, str]) -> BaseException:
    kind = type(error)
    stand_in = _remade_stand_in(_built_in_base(kind), shown, getattr(error, "__notes__", None))
    stand_in.add_note(f"Raised in place of a {kind.__module__}.{kind.__qualname__}, whose text held a secret.")
    for name in ("__traceback__", "__cause__", "__context__", "__suppress_context__"):
        _link(stand_in, name, getattr(error, name))
    return stand_in


def _remade_stand_in(base: type[BaseException], shown: tuple[str, str], notes: list[str] | None) -> BaseException:
    # Made without the built-in class's own constructor, which may want arguments of its kind.
    stand_in = base.__new__(_stand_in_class(base))
    stand_in.args = (shown[0],)
    vars(stand_in)[_SHOWN] = shown
    if notes is not None:
        stand_in.__notes__ = list(notes)
    return stand_in


def _built_in_base(kind: type[BaseException]) -> type[BaseException]:
    return next(base for base in kind.__mro__ if base.__module__ == "builtins" and base is not SecretsHiddenError)


@functools.cache
def _stand_in_class(base: type[BaseException]) -> type[BaseException]:
    name = f"SecretsHidden{base.__name__}"
    return type(name, (SecretsHiddenError, base), {"__module__": __name__, "__qualname__": name})


def _link(error: BaseException, name: str, value: Any) -> None:
    """Set one of the links and the class that the interpreter keeps for every error, past a class's own
    ``__setattr__`` (a frozen dataclass refuses every name), as ``raise`` sets them."""
    object.__setattr__(error, name, value)


@functools.cache
def _class_showing_hidden(kind: type[BaseException]) -> type[BaseException]:
    if _SHOWN in vars(kind):
        return kind
    namespace = {
        "__slots__": (),
        "__module__": kind.__module__,
        "__qualname__": kind.__qualname__,
        "__doc__": kind.__doc__,
        _SHOWN: True,
        "__str__": lambda self: vars(self)[_SHOWN][0],
        "__repr__": lambda self: vars(self)[_SHOWN][1],
        "__reduce__": _reduced_showing_hidden,
    }
    return type(kind)(kind.__name__, (kind,), namespace)


def _reduced_showing_hidden(error: BaseException) -> tuple[Any, ...]:
    """Pickled as its own class is, then shown hidden again."""
    kind = type(error).__mro__[1]
    state = {name: value for name, value in vars(error).items() if name != _SHOWN}
    return _remade_showing_hidden, (kind, error.args, state, vars(error)[_SHOWN])


def _remade_showing_hidden(
    kind: type[BaseException], arguments: tuple[Any, ...], state: dict[str, Any], shown: tuple[str, str]
) -> BaseException:
    error = kind(*arguments)
    vars(error).update(state)
    _shown_hidden(error, shown)
    return error


# The texts that the built-in errors print from fields of their own, not from their arguments.
_FIELDS_BESIDE_ARGS: tuple[tuple[type[BaseException], tuple[str, ...]], ...] = (
    (OSError, ("strerror", "filename", "filename2")),
    (SyntaxError, ("msg", "filename", "text")),
    (ImportError, ("msg", "name", "path")),
    (UnicodeError, ("reason",)),
)
# Texts nested deeper than this in an error's fields (a syntax error's arguments hold a tuple of its
# place) are not looked for.
_NESTING_LOOKED_INTO = 3


def _replace_if_hidden(error: BaseException, name: str, hide: Callable[[str], str]) -> None:
    value = getattr(error, name, None)
    hidden = _hidden(value, hide, _NESTING_LOOKED_INTO)
    if hidden is value:
        return
    if name == "__notes__":  # the traceback prints them; they are the interpreter's, not the class's
        _link(error, name, hidden)
    else:  # a field the class will not have set (a frozen dataclass) leaves the error to print its text hidden
        _assigned(error, name, hidden)


def _assigned(error: BaseException, name: str, value: Any) -> bool:
    """Set a field of ``error``; false where its class refuses it."""
    try:
        setattr(error, name, value)
    except Exception:  # a frozen dataclass's FrozenInstanceError, a read-only property...
        return False
    return True


def _hidden(value: Any, hide: Callable[[str], str], depth: int) -> Any:
    """``value`` with ``hide`` applied to its texts and bytes, alone or in lists, tuples and dicts; the value
    itself when nothing in it changes."""
    if isinstance(value, str):
        hidden = hide(value)
        return value if hidden == value else hidden
    if isinstance(value, bytes):
        hidden_bytes = os.fsencode(hide(os.fsdecode(value)))
        return value if hidden_bytes == value else hidden_bytes
    if depth == 0:
        return value
    if type(value) in (list, tuple):
        items = [_hidden(item, hide, depth - 1) for item in value]
        changed = any(item is not original for item, original in zip(items, value))
        return type(value)(items) if changed else value
    if type(value) is dict:
        pairs = [(_hidden(key, hide, depth - 1), _hidden(item, hide, depth - 1)) for key, item in value.items()]
        changed = any(pair[0] is not key or pair[1] is not item for pair, (key, item) in zip(pairs, value.items()))
        return dict(pairs) if changed else value
    return value


def _rebuilt_groups(
    chain: list[BaseException], hide: Callable[[str], str], replaced: dict[int, BaseException]
) -> dict[int, BaseExceptionGroup[Any]]:
    """The groups of ``chain`` made anew, by the ``id`` of the group each replaces: those whose message holds
    what ``hide`` hides, and those that hold an error of ``replaced`` or a group made anew (a group's members
    are fixed too).

    Members come before the groups that hold them, so each new group holds its members' new groups.
    """
    rebuilt: dict[int, BaseExceptionGroup[Any]] = {}
    done: set[int] = set()
    pending: list[tuple[BaseException, bool]] = [(error, False) for error in chain]
    while pending:
        group, members_done = pending.pop()
        if id(group) in done or not isinstance(group, BaseExceptionGroup):
            continue
        if not members_done:
            pending += [(group, True), *((member, False) for member in group.exceptions)]
            continue
        done.add(id(group))
        members = [rebuilt.get(id(member)) or replaced.get(id(member), member) for member in group.exceptions]
        message = hide(group.message)
        if message != group.message or not _same_errors(members, group.exceptions):
            rebuilt[id(group)] = _regrouped(group, message, members)
    return rebuilt


def _regrouped(group: BaseExceptionGroup[Any], message: str, members: list[BaseException]) -> BaseExceptionGroup[Any]:
    """A group like ``group`` with ``message`` and ``members``, its traceback, chained errors and attributes."""
    made = _group_of_its_kind(group, message, members)
    vars(made).update(vars(group))
    for name in ("__traceback__", "__cause__", "__context__", "__suppress_context__"):
        _link(made, name, getattr(group, name))
    return made


def _group_of_its_kind(
    group: BaseExceptionGroup[Any], message: str, members: list[BaseException]
) -> BaseExceptionGroup[Any]:
    """A group of ``group``'s class with ``message`` and ``members``: made as pickling and copying remake it,
    by calling the class with the group's arguments (their texts hidden, its members replaced), when that
    makes such a group; else (a constructor that refuses them or makes something else) made without the
    class's own constructor, by the base group's, with those arguments."""
    arguments = tuple(
        type(argument)(members) if _same_errors(argument, group.exceptions) else argument for argument in group.args
    )
    try:
        made = type(group)(*arguments)
    except Exception:  # the class's own constructor refused them
        made = None
    if type(made) is type(group) and made.message == message and _same_errors(made.exceptions, members):
        return made
    made = BaseExceptionGroup.__new__(type(group), message, members)
    made.args = arguments
    return made


def _same_errors(errors: Any, others: Sequence[BaseException]) -> bool:
    """``errors`` is a list or tuple of the very errors of ``others``, in their order."""
    return type(errors) in (list, tuple) and len(errors) == len(others) and all(a is b for a, b in zip(errors, others))


def _link_replaced(error: BaseException, replaced: dict[int, BaseException]) -> None:
    """The cause and context of ``error`` are the errors that replace the ones they were."""
    suppressed = error.__suppress_context__  # setting a cause sets it
    for name in ("__cause__", "__context__"):
        chained = getattr(error, name)
        if chained is not None and id(chained) in replaced:
            _link(error, name, replaced[id(chained)])
    _link(error, "__suppress_context__", suppressed)
