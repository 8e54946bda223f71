package com.kestrum.ads;

/** The ad library's callback interface. */
public interface AdRequestCallback {
  void onAdDataFinish(Object ad);

  void onAdClicked(Object ad);

  void onAdFail(String error);

  void onAdLoadWithPos(Object ad, int adpos);

  void onAdRewarded(int adpos);

  void onAdDontRewarded(int reason);
}
