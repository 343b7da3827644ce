# Routing rules: the addresses that the compiled core sections always send direct or through the
# proxy, and the domain list of the cn_video preset. Lists are comma-separated.
quorvi_setting(SERVICE_DOMAIN STRING "quorvi.cloud"
  "The service's own domain; it and its subdomains always go direct. Also the host of the rule-data mirror")
quorvi_setting(PANEL_ORIGIN_IP STRING "203.0.113.10"
  "IPv4 address of the built-in panel origin; always goes direct")
quorvi_setting(DOMESTIC_DNS_IPS STRING "223.5.5.5,223.6.6.6,119.29.29.29,114.114.114.114"
  "Four public resolvers in mainland China, in order; the first serves DNS over HTTPS at /dns-query and plain DNS on port 53")
quorvi_setting(FOREIGN_DNS_IPS STRING "1.1.1.1,1.0.0.1,8.8.8.8,8.8.4.4"
  "Four public resolvers outside China, in order; the first and third serve DNS over HTTPS at /dns-query")
quorvi_setting(CN_VIDEO_SUFFIXES STRING
  "iqiyi.com,iqiyipic.com,qiyipic.com,71.am,youku.com,ykimg.com,tudou.com,bilibili.com,bilivideo.com,bilivideo.cn,hdslb.com,biliapi.net,biliapi.com,v.qq.com,video.qq.com,mgtv.com,hitv.com,hunantv.com,douyin.com,douyinvod.com,douyinpic.com,douyincdn.com,amemv.com,ixigua.com,kuaishou.com,gifshow.com,yximgs.com,kwimgs.com,huya.com,douyu.com,douyucdn.cn,le.com,letv.com,letvimg.com,tv.sohu.com,sohucs.com,pptv.com,cctv.com,cntv.cn,cctvpic.com,acfun.cn,aixifan.com,miguvideo.com,wasu.cn,56.com"
  "The 45 domain suffixes of the cn_video preset (mainland video sites and their image and delivery domains)")

# Rule data: where the signed updates come from and the key that checks them.
quorvi_setting(RULES_HOST STRING "${QUORVI_SERVICE_DOMAIN}"
  "Host of the rule-data mirror, reached over HTTPS (/rules/manifest.json, its .sig and the rule files); the service's domain unless set")
# The private half of the default key is kept nowhere: a release sets the public half of the key its
# mirror signs with; until then every update is refused and the shipped rule files stay in use.
quorvi_setting(RULES_PUBLIC_KEY STRING "KDZcHpyRYjVa4WHfxthHpqvFUR2BoMDQfzszWoiLsss="
  "Base64 of the 32-byte Ed25519 public key that verifies the rule-data mirror's manifest signature")
