# Every target installs what it needs; re-running is cheap when nothing changed.
SHELL := /bin/bash
PYTHON ?= python3
VENV := .venv
PY := $(VENV)/bin/python
PIP := $(PY) -m pip
STAMPS := .stamps
JOBS ?= $(shell nproc)

.PHONY: setup build demo test pytest ctest sanitize bench services clean

TEST_EXTRAS := image,pii,pdf,unoserver,clamav,audio,video,html-svg,test
# The extras the examples import (langdetect); a comma in a `quietly` command would split its arguments.
DEMO_EXTRAS := pii
# What a stage prints beyond its one line goes to its log, shown only when the stage fails.
LOGS := build/logs
quietly = mkdir -p $(LOGS) && { { $(1); } > $(LOGS)/$(2).log 2>&1 || { cat $(LOGS)/$(2).log; exit 1; }; }

setup: $(STAMPS)/apt $(STAMPS)/venv $(STAMPS)/package

# The Debian packages of the build and the demo first, then those that only the tests need.
$(STAMPS)/apt-demo: services/apt-packages.txt services/install-apt.sh
	@mkdir -p $(STAMPS)
	@echo "== Debian packages of the build and the demo (services/apt-packages.txt, marked demo)"
	@$(call quietly,bash services/install-apt.sh --demo,apt-demo)
	@touch $@

$(STAMPS)/apt: $(STAMPS)/apt-demo services/apt-packages.txt services/install-apt.sh
	bash services/install-apt.sh
	@touch $@

$(STAMPS)/venv: $(STAMPS)/apt-demo requirements-build.txt family/pyproject.toml $(shell find family/src -name '*.py')
	@mkdir -p $(STAMPS)
	@echo "== Python environment $(VENV): build tools and the family packages"
	@$(call quietly,{ [ -x $(PY) ] || $(PYTHON) -m venv $(VENV); } && $(PIP) install -q -r requirements-build.txt \
		&& $(PIP) install -q --no-build-isolation -e family,venv)
	@touch $@

# The package with the extras the demo uses; the full install below stands for it too.
$(STAMPS)/package-demo: $(STAMPS)/venv pyproject.toml CMakeLists.txt
	@echo "== kavo_ferrant and its C++ engine (the first build takes a few minutes)"
	@$(call quietly,$(PIP) install -q --no-build-isolation -e '.[$(DEMO_EXTRAS)]',package-demo)
	@touch $@

$(STAMPS)/package: $(STAMPS)/apt $(STAMPS)/venv pyproject.toml CMakeLists.txt
	$(PIP) install -q --no-build-isolation -e '.[$(TEST_EXTRAS)]'
	@touch $@ $(STAMPS)/package-demo

build: setup
	$(PIP) install -q --no-build-isolation --no-deps -e .

services: setup
	@true

demo: $(STAMPS)/package-demo
	@echo "== the engine rebuilt where its sources changed"
	@$(call quietly,$(PIP) install -q --no-build-isolation --no-deps -e .,build)
	@echo "== the demo: examples/demo.py"
	@$(PY) examples/demo.py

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

PEERS_VENV := .venv-peers
PEERS_PY := $(PEERS_VENV)/bin/python
BENCH_FIGURES := build/bench-figures.jsonl
BENCH_FAILED := build/bench-failed.txt

# The libraries the benchmarks compare with live in an environment of their own.
$(STAMPS)/peers: $(STAMPS)/package bench/peers/requirements.txt bench/peers/constraints.txt
	[ -x $(PEERS_PY) ] || $(PYTHON) -m venv $(PEERS_VENV)
	$(PEERS_PY) -m pip install -q -c bench/peers/constraints.txt -r bench/peers/requirements.txt
	$(PY) bench/peers/_link_library.py $(PEERS_VENV)
	@touch $@

# Every benchmark runs, whatever the others gave; the table of all figures comes last.
bench: build $(STAMPS)/peers
	@mkdir -p build && rm -f $(BENCH_FIGURES) $(BENCH_FAILED)
	@for b in bench/[!_]*.py; do echo "== $$b"; KAVO_BENCH_FIGURES=$(BENCH_FIGURES) $(PY) bench/_run.py $$b || echo $$b >> $(BENCH_FAILED); done
	@for b in bench/peers/[!_]*.py; do echo "== $$b"; KAVO_BENCH_FIGURES=$(BENCH_FIGURES) $(PEERS_PY) bench/_run.py $$b || echo $$b >> $(BENCH_FAILED); done
	$(PY) bench/_summary.py $(BENCH_FIGURES) $(BENCH_FAILED)

clean:
	rm -rf build $(STAMPS) $(VENV) $(PEERS_VENV)

# The embedded Neo4j launcher that the graph tests start.
setup: $(STAMPS)/neo4j

$(STAMPS)/neo4j: $(STAMPS)/apt services/neo4j/pom.xml $(shell find services/neo4j/src -name '*.java')
	@mkdir -p $(STAMPS)
	cd services/neo4j && mvn -B -q -Dstyle.color=never package
	@touch $@

# The unoserver that the converter tests start: a venv that sees Debian's uno (python3-uno).
UNOSERVER_VENV := .venv-unoserver
setup: $(STAMPS)/unoserver

$(STAMPS)/unoserver: $(STAMPS)/apt services/unoserver-requirements.txt
	@mkdir -p $(STAMPS)
	[ -x $(UNOSERVER_VENV)/bin/python ] || /usr/bin/python3 -m venv --system-site-packages $(UNOSERVER_VENV)
	$(UNOSERVER_VENV)/bin/python -m pip install -q -r services/unoserver-requirements.txt
	@touch $@
