# Every target installs what it needs; re-running is cheap when nothing changed.
SHELL := /bin/bash
PYTHON ?= python3
VENV := .venv
PY := $(VENV)/bin/python
PIP := $(PY) -m pip
STAMPS := .stamps
JOBS ?= $(shell nproc)

.PHONY: setup build demo test pytest ctest sanitize bench services clean

setup: $(STAMPS)/apt $(STAMPS)/venv $(STAMPS)/package

$(STAMPS)/apt: services/apt-packages.txt services/install-apt.sh
	@mkdir -p $(STAMPS)
	bash services/install-apt.sh
	@touch $@

$(STAMPS)/venv: $(STAMPS)/apt requirements-build.txt family/pyproject.toml $(shell find family/src -name '*.py')
	@mkdir -p $(STAMPS)
	[ -x $(PY) ] || $(PYTHON) -m venv $(VENV)
	$(PIP) install -q -r requirements-build.txt
	$(PIP) install -q --no-build-isolation -e family
	@touch $@

$(STAMPS)/package: $(STAMPS)/venv pyproject.toml CMakeLists.txt
	$(PIP) install -q --no-build-isolation -e '.[image,pii,pdf,unoserver,clamav,audio,video,html-svg,test]'
	@touch $@

build: setup
	$(PIP) install -q --no-build-isolation --no-deps -e .

services: setup
	@true

demo: build
	$(PY) examples/demo.py

pytest: build services
	$(PY) -m pytest -q tests

ctest: setup
	cmake -S native -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/native -j $(JOBS)
	ctest --test-dir build/native --output-on-failure

sanitize: setup
	cmake -S native -B build/native-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVO_SANITIZE=ON
	cmake --build build/native-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --test-dir build/native-asan --output-on-failure

test: pytest ctest sanitize

bench: build
	for b in bench/*.py; do echo "== $$b"; $(PY) $$b || exit 1; done

clean:
	rm -rf build $(STAMPS) $(VENV)

# The embedded Neo4j launcher that the graph tests start.
setup: $(STAMPS)/neo4j

$(STAMPS)/neo4j: $(STAMPS)/apt services/neo4j/pom.xml $(shell find services/neo4j/src -name '*.java')
	@mkdir -p $(STAMPS)
	cd services/neo4j && mvn -B -q -Dstyle.color=never package
	@touch $@
