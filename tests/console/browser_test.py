#!/usr/bin/python3
"""The operator console driven in headless Chromium, as an operator uses it.

Starts `citydrive-server serve` with its console on loopback, over a fresh
database with three players and two pending withdrawals; logs in, searches a
player, grants points, completes one withdrawal and cancels the other, sends a
notification and logs out; then checks that the database and the audit trail
hold exactly what was done. With --screenshots DIR it also saves the overview
and the withdrawals page as PNG files there.
"""
import argparse
import base64
import hashlib
import hmac
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

OPERATOR = "op@example.com"
OPERATOR_PASSWORD = "Console#2026"
PLAYERS = ["jo@example.com", "al@example.com", "bo@example.com", "cy@example.com"]


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Backend:
    """The server process and the admin commands on its database."""

    def __init__(self, server, folder):
        self.server = server
        self.folder = folder
        self.db = os.path.join(folder, "citydrive.db")
        self.signing_key = base64.b32encode(os.urandom(30)).decode()[:32]
        self.key_files = []
        for name, text in (("shared.key", self.signing_key),
                           ("token.key", base64.b64encode(os.urandom(48)).decode())):
            path = os.path.join(folder, name)
            with open(os.open(path, os.O_WRONLY | os.O_CREAT, 0o600), "w") as out:
                out.write(text)
            self.key_files.append(path)
        self.run(["init", "--db", self.db])
        self.process = None

    def run(self, args, stdin=""):
        done = subprocess.run([self.server] + args, input=stdin, capture_output=True, text=True,
                              timeout=120)
        if done.returncode != 0:
            raise Failure(f"{' '.join(args)}: status {done.returncode}: {done.stderr}")
        return done.stdout

    def admin(self, *args, stdin=""):
        return self.run(["admin", "--db", self.db] + list(args), stdin)

    def start(self):
        self.process = subprocess.Popen(
            [self.server, "serve", "--listen", "127.0.0.1:0", "--console-listen", "127.0.0.1:0",
             "--db", self.db, "--private-key-file", self.key_files[0],
             "--token-key-file", self.key_files[1]],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        api = console = None
        while console is None:
            line = self.process.stdout.readline()
            if not line:
                raise Failure("serve ended before its console was listening")
            found = re.search(r"listening on (http://127\.0\.0\.1:\d+/)", line)
            api = found.group(1) if found else api
            found = re.search(r"operator console on (http://127\.0\.0\.1:\d+/)", line)
            console = found.group(1) if found else None
        check(api is not None, "the API's address was printed")
        self.api, self.console = api, console

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=60)

    def call(self, path, body=None, jwt=""):
        request = urllib.request.Request(self.api + path, method="POST" if body else "GET",
                                         data=json.dumps(body).encode() if body else None)
        request.add_header("Content-Type", "application/json")
        if jwt:
            request.add_header("jwt", jwt)
        with urllib.request.urlopen(request, timeout=30) as answer:
            return json.load(answer)

    def register(self, email):
        return self.call("user/register",
                         {"email": email, "password": "Secret#123", "referred_by": ""})["token"]

    def signed(self, message):
        return base64.b64encode(hmac.new(self.signing_key.encode(), message.encode(),
                                         hashlib.sha256).digest()).decode()

    def withdraw(self, jwt, payout, points, symbol):
        stamp = int(time.time() * 1000)
        message = (f"address={payout}&amountInORB={points}&symbol={symbol}&market=BINANCE"
                   f"&timestamp={stamp}&gameId=5&")
        answer = self.call("user/withdraw", {
            "address": payout, "amountInORB": points, "symbol": symbol, "market": "BINANCE",
            "signature": self.signed(message), "timestamp": stamp, "gameId": 5,
            "message": message}, jwt)
        check(answer.get("code") == 200, f"withdrawal recorded: {answer}")

    def play_level_zero(self, jwt):
        stamp = int(time.time() * 1000)
        message = f"score=1000&type=lvl0&timestamp={stamp}&gameId=5&"
        answer = self.call("user/scores", {
            "score": 1000, "type": "lvl0", "signature": self.signed(message), "timestamp": stamp,
            "gameId": 5, "message": message}, jwt)
        check(answer.get("code") == 200, f"score recorded: {answer}")


def rows(listing):
    lines = listing.strip().split("\n")
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:]]


def submit(driver, button):
    """Clicks a form's button and waits for the answer's page: a click may
    return before the browser has left the page it was on. The page left is
    told by a mark on its window, not by one of its elements: asked about an
    element of a page being replaced, the driver may fail with another error
    than a stale element."""
    driver.execute_script("window.leftByTest = true")
    driver.find_element(By.ID, button).click()
    WebDriverWait(driver, 60, ignored_exceptions=(WebDriverException,)).until(
        lambda d: d.execute_script(
            "return window.leftByTest === undefined && document.readyState === 'complete'"))


def browser(folder):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1280,860", "--hide-scrollbars", "--no-first-run",
                     f"--user-data-dir={os.path.join(folder, 'profile')}"):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def drive(backend, driver, screenshots):
    console = backend.console
    pending = [w for w in rows(backend.admin("list-withdrawals")) if w["STATUS"] == "pending"]
    check(len(pending) == 3, "three pending withdrawals to start with")
    paid, refunded = pending[0]["ID"], pending[1]["ID"]

    driver.get(console + "players?q=jo@example.com")
    check(driver.current_url == console + "login", f"sent to the login first: {driver.current_url}")
    driver.find_element(By.ID, "email").send_keys(OPERATOR)
    driver.find_element(By.ID, "password").send_keys(OPERATOR_PASSWORD)
    submit(driver, "login")
    check(driver.title.startswith("Overview"),
          f"the overview after the login: {driver.title} {driver.page_source[-600:]}")
    check(driver.find_element(By.ID, "players").text == "4", "four players")
    check(driver.find_element(By.ID, "earned-today").text == "1000", "jo's level today")
    check(driver.find_element(By.ID, "pending-count").text == "3", "three pending")
    # The event's name is shown as text: no element was made from it.
    driver.get(console + "events")
    check(not driver.find_elements(By.CSS_SELECTOR, "img[src='x']"), "no injected element")
    check("<img src=x" in driver.find_element(By.ID, "events").text, "the name shown as text")
    if screenshots:
        driver.get(console)
        driver.save_screenshot(os.path.join(screenshots, "console-overview.png"))
        driver.get(console + "withdrawals")
        driver.save_screenshot(os.path.join(screenshots, "console-withdrawals.png"))

    driver.get(console + "players")
    driver.find_element(By.ID, "q").send_keys("jo@example.com")
    submit(driver, "search")
    check(driver.find_element(By.ID, "player-email").text == "jo@example.com", "found jo")
    driver.find_element(By.ID, "grant-points").send_keys("1500")
    driver.find_element(By.ID, "grant-reason").send_keys("welcome bonus")
    submit(driver, "grant")
    check(driver.find_element(By.ID, "notice").text == "The points were booked.", "granted")
    check(driver.find_element(By.ID, "balance").text == "2500", "jo's balance on the page")

    driver.get(console + "withdrawals")
    driver.find_element(By.ID, "txhash-" + paid).send_keys("0xfeedbeef")
    submit(driver, "complete-" + paid)
    check("completed" in driver.find_element(By.ID, "notice").text, "completed")
    submit(driver, "cancel-" + refunded)
    check("cancelled" in driver.find_element(By.ID, "notice").text, "cancelled")

    driver.get(console + "notifications")
    driver.find_element(By.ID, "notify-to").send_keys("jo@example.com")
    driver.find_element(By.ID, "notify-subject").send_keys("Hello from the console")
    driver.find_element(By.ID, "notify-message").send_keys("Your bonus is in.")
    submit(driver, "notify")
    check(driver.find_element(By.ID, "notice").text == "The notification was sent.", "sent")

    submit(driver, "logout")
    check(driver.current_url == console + "login", "logged out")
    driver.get(console + "withdrawals")
    check(driver.current_url == console + "login", "the session is gone")
    return paid, refunded


def verify(backend, paid, refunded, tokens):
    balances = {email: backend.admin("balance", email).strip() for email in PLAYERS}
    check(balances == {"jo@example.com": "2500", "al@example.com": "0",
                       "bo@example.com": "50000", "cy@example.com": "0"}, f"balances: {balances}")
    statuses = {w["ID"]: w["STATUS"] for w in rows(backend.admin("list-withdrawals"))}
    check(statuses == {paid: "completed", refunded: "cancelled", "3": "pending"},
          f"withdrawals: {statuses}")
    trail = [(r["OPERATOR"], r["ACTION"], r["DETAIL"]) for r in rows(backend.admin("list-audit"))]
    check(trail == [
        (OPERATOR, "notify", "jo@example.com: Hello from the console"),
        (OPERATOR, "cancel-withdrawal", f"withdrawal {refunded}, refunded"),
        (OPERATOR, "complete-withdrawal", f"withdrawal {paid}, transfer 0xfeedbeef"),
        (OPERATOR, "grant", "jo@example.com +1500 points: welcome bonus"),
        (OPERATOR, "sign-in", ""),
        ("(admin command)", "create-operator", OPERATOR),
    ], f"audit trail: {trail}")
    check("match the ledger" in backend.admin("verify"), "admin verify is clean")
    inbox = backend.call("user/notifications", jwt=tokens["jo@example.com"])
    check(any(n["subject"] == "Hello from the console" for n in inbox["data"]),
          "the notification is in jo's inbox")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--server", required=True, help="the citydrive-server executable")
    parser.add_argument("--screenshots", help="folder for the README's pictures")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="console-browser-") as folder:
        backend = Backend(os.path.abspath(args.server), folder)
        backend.admin("create-operator", OPERATOR, stdin=OPERATOR_PASSWORD + "\n")
        backend.admin("create-event", "<img src=x onerror=alert(1)> Winter Cup", "--start", "-1h",
                      "--end", "+2d", "--winners", "3")
        driver = None
        try:
            backend.start()
            tokens = {email: backend.register(email) for email in PLAYERS}
            backend.play_level_zero(tokens["jo@example.com"])
            for email, points, symbol in (("al@example.com", 50000, "BTC"),
                                          ("bo@example.com", 50000, "BTC"),
                                          ("cy@example.com", 60000, "ETH")):
                backend.admin("grant", email, str(points))
                backend.withdraw(tokens[email], "wallet." + email, points, symbol)
            driver = browser(folder)
            paid, refunded = drive(backend, driver, args.screenshots)
            verify(backend, paid, refunded, tokens)
        except Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
        finally:
            if driver:
                driver.quit()
            backend.stop()
    print("the console did what the operator asked, and the trail says so")
    return 0


if __name__ == "__main__":
    sys.exit(main())
