package kestrum.test;

/** Methods and fields of every kind the bridge converts; each call records what arrived. */
public class Target {
  public static int staticInt = 7;
  public static long staticLong = 1L << 40;
  public static boolean staticBool = true;
  public static String staticString = "static 广告";
  public static Object staticObject = new Target("held");
  public static Object staticNull = null;
  public static short staticShort = 12;
  public static double staticDouble = 1.5;
  public int instanceField = 1;

  private static String last = "";
  private final String label;

  public Target(String label) {
    this.label = label;
  }

  public static Target make(String label) {
    return new Target(label);
  }

  public static synchronized String takeLast() {
    String out = last;
    last = "";
    return out;
  }

  private static synchronized void record(String text) {
    last = text;
  }

  @Override
  public String toString() {
    return "Target(" + label + ")";
  }

  public void takeInt(int v) {
    record("int " + v);
  }

  public void takeLong(long v) {
    record("long " + v);
  }

  public void takeBool(boolean v) {
    record("boolean " + v);
  }

  public void takeString(String v) {
    record("String " + v);
  }

  public void takeObject(Object v) {
    record("Object " + (v == null ? "null" : v.getClass().getSimpleName() + " " + v));
  }

  public void takeTarget(Target v) {
    record("Target " + v);
  }

  public void takeInteger(Integer v) {
    record("Integer " + v);
  }

  public void takeChars(CharSequence v) {
    record("CharSequence " + v);
  }

  public void over(int v) {
    record("over(int " + v + ")");
  }

  public void over(long v) {
    record("over(long " + v + ")");
  }

  public void over(Object v) {
    record("over(Object " + v + ")");
  }

  public void over(Target v) {
    record("over(Target " + v + ")");
  }

  public void mixed(int a, long b, boolean c, String d, Object e) {
    record("mixed " + a + " " + b + " " + c + " " + d + " " + e);
  }

  public void none() {
    record("none");
  }

  public int twice(int v) {
    return 2 * v;
  }

  public long big() {
    return 1L << 50;
  }

  public boolean isEven(int v) {
    return v % 2 == 0;
  }

  public String echo(String s) {
    return s;
  }

  public static int codePoints(String s) {
    return s.codePointCount(0, s.length());
  }

  public Object self() {
    return this;
  }

  public Object nothing() {
    return null;
  }

  public short small() {
    return 12;
  }

  public char letter() {
    return 'A';
  }

  public double ratio() {
    return 0.5;
  }

  public void fail(String message) {
    throw new IllegalStateException(message);
  }
}
