// The tests' verdicts: one line each ("ok - ..." or "not ok - ...: detail"), and the count.
export class Checks {
  passes = 0;
  failures = 0;

  check(name, condition, detail = '') {
    if (condition) {
      this.passes += 1;
      console.log(`ok - ${name}`);
    } else {
      this.failures += 1;
      console.log(`not ok - ${name}${detail ? `: ${detail}` : ''}`);
    }
  }

  // Prints the count and gives the exit code.
  summary(testName) {
    console.log(`${testName}: ${this.passes} passed, ${this.failures} failed`);
    return this.failures === 0 ? 0 : 1;
  }
}
