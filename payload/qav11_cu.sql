--
-- QAV 11: cấu trúc cũ của cơ sở dữ liệu kế toán, kèm dữ liệu mẫu.
-- Dùng để thử nâng cấp lên cấu trúc QAV 12 (chuan.sql); không nằm trong gói cài đặt.
--

SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SET check_function_bodies = false;

CREATE DOMAIN public.ma_tk AS varchar(20)
    CONSTRAINT ma_tk_chi_so CHECK (VALUE::text ~ '^[0-9]+$');
COMMENT ON DOMAIN public.ma_tk IS 'Mã tài khoản kế toán (chỉ gồm chữ số)';

CREATE DOMAIN public.so_tien AS numeric(18,2) DEFAULT 0;

CREATE DOMAIN public.ty_le AS numeric(5,2)
    CONSTRAINT ty_le_hop_le CHECK (VALUE >= 0);

CREATE TYPE public.loai_chung_tu AS ENUM ('PT', 'PC', 'BN', 'BC', 'NK', 'XK', 'HD', 'BT');

CREATE FUNCTION public.ma_tk_thuoc(con text, cha text) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT
    AS $$ SELECT left(con, length(cha)) = cha $$;

CREATE OPERATOR public.<@@ (
    FUNCTION = public.ma_tk_thuoc,
    LEFTARG = text,
    RIGHTARG = text
);
COMMENT ON OPERATOR public.<@@ (text, text) IS 'Mã tài khoản thuộc nhánh';

CREATE FUNCTION public.so_sanh_ma(a text, b text) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT
    AS $$ SELECT CASE WHEN a < b THEN -1 WHEN a > b THEN 1 ELSE 0 END $$;

CREATE OPERATOR CLASS public.ma_tk_ops FOR TYPE text USING btree AS
    OPERATOR 1 < ,
    OPERATOR 2 <= ,
    OPERATOR 3 = ,
    OPERATOR 4 >= ,
    OPERATOR 5 > ,
    FUNCTION 1 public.so_sanh_ma(text, text);

CREATE SEQUENCE public.so_chung_tu_seq AS bigint START WITH 1000 INCREMENT BY 1 CACHE 1;

CREATE TABLE public.ky_ke_toan (
    nam smallint NOT NULL,
    thang smallint NOT NULL,
    da_khoa boolean DEFAULT false NOT NULL,
    CONSTRAINT ky_ke_toan_pkey PRIMARY KEY (nam, thang),
    CONSTRAINT ky_ke_toan_thang_check CHECK (thang >= 1 AND thang <= 12)
);
COMMENT ON TABLE public.ky_ke_toan IS 'Kỳ kế toán';

CREATE TABLE public.tai_khoan (
    ma_tk public.ma_tk NOT NULL,
    ten_tk varchar(200) NOT NULL,
    cap smallint DEFAULT 1 NOT NULL,
    tk_cha public.ma_tk,
    tinh_chat character(1) DEFAULT 'N'::bpchar NOT NULL,
    ngay_tao timestamp without time zone DEFAULT now(),
    CONSTRAINT tai_khoan_pkey PRIMARY KEY (ma_tk),
    CONSTRAINT tai_khoan_tinh_chat_check CHECK (tinh_chat = ANY (ARRAY['N'::bpchar, 'C'::bpchar])),
    CONSTRAINT fk_tai_khoan_cha FOREIGN KEY (tk_cha) REFERENCES public.tai_khoan (ma_tk)
);
COMMENT ON TABLE public.tai_khoan IS 'Hệ thống tài khoản';

CREATE TABLE public.khach_hang (
    id serial NOT NULL,
    ma_kh varchar(20) NOT NULL,
    ten_kh varchar(100) NOT NULL,
    ma_so_thue varchar(14),
    dien_thoai varchar(30),
    han_muc_no numeric(18,2),
    ghi_chu text,
    CONSTRAINT khach_hang_pkey PRIMARY KEY (id),
    CONSTRAINT khach_hang_ma_kh_key UNIQUE (ma_kh)
);
COMMENT ON TABLE public.khach_hang IS 'Khách hàng';

CREATE TABLE public.nha_cung_cap (
    id bigserial NOT NULL,
    ma_ncc varchar(20) NOT NULL,
    ten_ncc varchar(200) NOT NULL,
    ma_so_thue varchar(14),
    CONSTRAINT nha_cung_cap_pkey PRIMARY KEY (id),
    CONSTRAINT nha_cung_cap_ma_ncc_key UNIQUE (ma_ncc)
);

CREATE TABLE public.kho (
    ma_kho varchar(10) NOT NULL,
    ten_kho varchar(100) NOT NULL,
    thu_kho varchar(100),
    CONSTRAINT kho_pkey PRIMARY KEY (ma_kho)
);

CREATE TABLE public.vat_tu (
    ma_vt varchar(20) NOT NULL,
    ten_vt varchar(100) NOT NULL,
    don_vi_tinh varchar(20) DEFAULT 'cái'::character varying NOT NULL,
    loai character(1) DEFAULT 'H'::bpchar NOT NULL,
    gia_von numeric(15,2) DEFAULT 0,
    thue_suat public.ty_le DEFAULT 10,
    ma_cu varchar(10),
    CONSTRAINT vat_tu_pkey PRIMARY KEY (ma_vt)
);
COMMENT ON COLUMN public.vat_tu.ma_cu IS 'Mã hàng của phần mềm cũ (bỏ ở QAV 12)';

CREATE TABLE public.ton_kho (
    ma_kho varchar(10) NOT NULL,
    ma_vt varchar(20) NOT NULL,
    so_luong numeric(18,3) DEFAULT 0 NOT NULL,
    gia_tri numeric(18,2) DEFAULT 0 NOT NULL,
    CONSTRAINT ton_kho_pkey PRIMARY KEY (ma_kho, ma_vt),
    CONSTRAINT ton_kho_ma_kho_fkey FOREIGN KEY (ma_kho) REFERENCES public.kho (ma_kho),
    CONSTRAINT ton_kho_ma_vt_fkey FOREIGN KEY (ma_vt) REFERENCES public.vat_tu (ma_vt) ON DELETE RESTRICT
);

CREATE TABLE public.chung_tu (
    id bigint DEFAULT nextval('public.so_chung_tu_seq'::regclass) NOT NULL,
    loai public.loai_chung_tu NOT NULL,
    so_ct varchar(20) NOT NULL,
    ngay_ct date NOT NULL,
    nam smallint NOT NULL,
    thang smallint NOT NULL,
    khach_hang_id integer,
    dien_giai text,
    tong_tien public.so_tien,
    nguoi_tao varchar(30) DEFAULT CURRENT_USER,
    ngay_tao timestamp with time zone DEFAULT CURRENT_TIMESTAMP,
    CONSTRAINT chung_tu_pkey PRIMARY KEY (id),
    CONSTRAINT chung_tu_loai_so_ct_key UNIQUE (loai, so_ct),
    CONSTRAINT chung_tu_ky_fkey FOREIGN KEY (nam, thang) REFERENCES public.ky_ke_toan (nam, thang),
    CONSTRAINT chung_tu_khach_hang_id_fkey FOREIGN KEY (khach_hang_id) REFERENCES public.khach_hang (id)
);
COMMENT ON TABLE public.chung_tu IS 'Chứng từ';

CREATE TABLE public.chung_tu_ct (
    id bigserial NOT NULL,
    chung_tu_id bigint NOT NULL,
    stt integer NOT NULL,
    tk_no public.ma_tk NOT NULL,
    tk_co public.ma_tk NOT NULL,
    so_tien numeric(18,2) NOT NULL,
    ma_vt varchar(20),
    so_luong numeric(18,3),
    dien_giai varchar(255),
    CONSTRAINT chung_tu_ct_pkey PRIMARY KEY (id),
    CONSTRAINT chung_tu_ct_chung_tu_id_fkey FOREIGN KEY (chung_tu_id) REFERENCES public.chung_tu (id) ON DELETE CASCADE,
    CONSTRAINT chung_tu_ct_tk_no_fkey FOREIGN KEY (tk_no) REFERENCES public.tai_khoan (ma_tk),
    CONSTRAINT chung_tu_ct_tk_co_fkey FOREIGN KEY (tk_co) REFERENCES public.tai_khoan (ma_tk)
);

CREATE TABLE public.nguoi_dung (
    ten_dang_nhap varchar(50) NOT NULL,
    ho_ten varchar(100) NOT NULL,
    mat_khau varchar(50),
    quyen smallint DEFAULT 1 NOT NULL,
    CONSTRAINT nguoi_dung_pkey PRIMARY KEY (ten_dang_nhap)
);

-- Bảng tạm của công cụ nhập liệu cũ; QAV 12 không còn dùng.
CREATE TABLE public.bang_tam_nhap_lieu (
    dong integer NOT NULL,
    noi_dung text
);

CREATE INDEX chung_tu_ngay_ct_idx ON public.chung_tu USING btree (ngay_ct, loai);
CREATE INDEX khach_hang_ten_idx ON public.khach_hang USING btree (ten_kh);

CREATE VIEW public.v_so_du_tai_khoan AS
 SELECT tk.ma_tk,
    tk.ten_tk,
    COALESCE(( SELECT sum(ct.so_tien) AS sum
           FROM public.chung_tu_ct ct
          WHERE ct.tk_no::text = tk.ma_tk::text), 0::numeric) AS phat_sinh_no,
    COALESCE(( SELECT sum(ct.so_tien) AS sum
           FROM public.chung_tu_ct ct
          WHERE ct.tk_co::text = tk.ma_tk::text), 0::numeric) AS phat_sinh_co
   FROM public.tai_khoan tk;

CREATE VIEW public.v_cong_no_khach_hang AS
 SELECT kh.id,
    kh.ma_kh,
    kh.ten_kh,
    COALESCE(sum(c.tong_tien), 0::numeric) AS con_no
   FROM public.khach_hang kh
     LEFT JOIN public.chung_tu c ON c.khach_hang_id = kh.id
  GROUP BY kh.id, kh.ma_kh, kh.ten_kh;

-- Dữ liệu mẫu của một công ty đang dùng QAV 11

INSERT INTO public.ky_ke_toan (nam, thang, da_khoa) VALUES
    (2026, 1, true), (2026, 2, true), (2026, 3, false);

INSERT INTO public.tai_khoan (ma_tk, ten_tk, cap, tk_cha, tinh_chat) VALUES
    ('111', 'Tiền mặt', 1, NULL, 'N'),
    ('1111', 'Tiền Việt Nam', 2, '111', 'N'),
    ('112', 'Tiền gửi ngân hàng', 1, NULL, 'N'),
    ('131', 'Phải thu của khách hàng', 1, NULL, 'N'),
    ('156', 'Hàng hóa', 1, NULL, 'N'),
    ('331', 'Phải trả cho người bán', 1, NULL, 'C'),
    ('511', 'Doanh thu bán hàng và cung cấp dịch vụ', 1, NULL, 'C'),
    ('632', 'Giá vốn hàng bán', 1, NULL, 'N');

INSERT INTO public.khach_hang (ma_kh, ten_kh, ma_so_thue, dien_thoai, han_muc_no, ghi_chu) VALUES
    ('KH001', 'Công ty TNHH Thương mại Bình Minh', '0312345678', '028 3822 1234', 500000000, 'Khách hàng lâu năm'),
    ('KH002', 'Cửa hàng Điện máy Hoàng Gia', '0401234567', '0236 3456 789', 200000000, NULL),
    ('KH003', 'Bà Nguyễn Thị Thu Hương', NULL, '0903 123 456', 0, 'Khách lẻ; thanh toán tiền mặt');

INSERT INTO public.nha_cung_cap (ma_ncc, ten_ncc, ma_so_thue) VALUES
    ('NCC01', 'Công ty Cổ phần Giấy Sài Gòn', '0300123456'),
    ('NCC02', 'Công ty TNHH Văn phòng phẩm Hồng Hà', '0100111222-001');

INSERT INTO public.kho (ma_kho, ten_kho, thu_kho) VALUES
    ('KC', 'Kho chính', 'Trần Văn Nam'),
    ('K2', 'Kho chi nhánh Đà Nẵng', 'Lê Thị Mai');

INSERT INTO public.vat_tu (ma_vt, ten_vt, don_vi_tinh, loai, gia_von, thue_suat, ma_cu) VALUES
    ('GIAY-A4', 'Giấy in A4 Double A 80gsm', 'ram', 'H', 62000.50, 10, 'A4'),
    ('BUT-BI', 'Bút bi Thiên Long TL-027', 'hộp', 'H', 45000, 10, 'BB'),
    ('DV-VC', 'Dịch vụ vận chuyển nội thành', 'chuyến', 'D', 0, 8, NULL);

INSERT INTO public.ton_kho (ma_kho, ma_vt, so_luong, gia_tri) VALUES
    ('KC', 'GIAY-A4', 120, 7440060),
    ('KC', 'BUT-BI', 35.5, 1597500),
    ('K2', 'GIAY-A4', 40, 2480020);

INSERT INTO public.chung_tu (loai, so_ct, ngay_ct, nam, thang, khach_hang_id, dien_giai, tong_tien, nguoi_tao) VALUES
    ('HD', 'HD0001', '2026-01-15', 2026, 1, 1, 'Bán giấy A4 cho Bình Minh', 6820000, 'ketoan01'),
    ('PT', 'PT0001', '2026-01-20', 2026, 1, 1, 'Thu tiền hóa đơn HD0001', 6820000, 'ketoan01'),
    ('HD', 'HD0002', '2026-02-03', 2026, 2, 2, 'Bán bút bi cho Hoàng Gia', 1188000, 'ketoan02'),
    ('PC', 'PC0001', '2026-03-01', 2026, 3, NULL, 'Chi mua văn phòng phẩm; người nhận: "Hồng Hà"', 2500000, 'ketoan01');

INSERT INTO public.chung_tu_ct (chung_tu_id, stt, tk_no, tk_co, so_tien, ma_vt, so_luong, dien_giai) VALUES
    (1000, 1, '131', '511', 6200000, 'GIAY-A4', 100, 'Doanh thu giấy A4'),
    (1000, 2, '632', '156', 6200050, 'GIAY-A4', 100, 'Giá vốn giấy A4'),
    (1001, 1, '1111', '131', 6820000, NULL, NULL, 'Thu tiền khách hàng'),
    (1002, 1, '131', '511', 1080000, 'BUT-BI', 24, 'Doanh thu bút bi'),
    (1003, 1, '156', '1111', 2500000, 'BUT-BI', 55, E'Nhập kho bút bi\ttừ Hồng Hà');

INSERT INTO public.nguoi_dung (ten_dang_nhap, ho_ten, mat_khau, quyen) VALUES
    ('ketoan01', 'Phạm Minh Tuấn', NULL, 5),
    ('ketoan02', 'Đỗ Thị Lan', NULL, 3);

INSERT INTO public.bang_tam_nhap_lieu (dong, noi_dung) VALUES (1, 'dòng tạm');
