from __future__ import annotations

import kavo_ferrant.downloader as downloader_package
from kavo_ferrant.downloader import exceptions


def test_the_package_exports_the_seven_downloaders_in_order_and_no_error() -> None:
    assert downloader_package.__all__ == [
        "BaseDownloader",
        "RetryableDownloader",
        "DirectFileURLDownloader",
        "GoogleDriveDownloader",
        "WaylineDownloader",
        "WaylineScrapeDownloader",
        "QuilloDownloader",
    ]
    assert all(isinstance(getattr(downloader_package, name), type) for name in downloader_package.__all__)
    assert {"InvalidInputError", "RequestFailedError", "IntegrationNotFoundError"}.isdisjoint(downloader_package.__all__)
    assert exceptions.RequestFailedError.code == "KAVO-XRN-REQUEST-FAILED"
