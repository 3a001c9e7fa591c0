--
-- QAV 12: cấu trúc chuẩn của cơ sở dữ liệu kế toán.
-- Chạy trên một cơ sở dữ liệu trống (PostgreSQL 17, UTF8).
--

SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SET check_function_bodies = false;

CREATE SCHEMA ketoan;
COMMENT ON SCHEMA ketoan IS 'Sổ sách kế toán tổng hợp';

CREATE SCHEMA baocao;
COMMENT ON SCHEMA baocao IS 'Các view báo cáo';

-- Tìm kiếm tên không dấu và gần đúng: unaccent bỏ dấu tiếng Việt, pg_trgm so khớp theo bộ ba ký tự

CREATE EXTENSION IF NOT EXISTS unaccent WITH SCHEMA public;
CREATE EXTENSION IF NOT EXISTS pg_trgm WITH SCHEMA public;

-- Kiểu và miền giá trị dùng chung

CREATE DOMAIN public.ma_tk AS varchar(20)
    CONSTRAINT ma_tk_chi_so CHECK (VALUE::text ~ '^[0-9]+$');
COMMENT ON DOMAIN public.ma_tk IS 'Mã tài khoản kế toán (chỉ gồm chữ số)';

CREATE DOMAIN public.so_tien AS numeric(18,2) DEFAULT 0;
COMMENT ON DOMAIN public.so_tien IS 'Số tiền (đồng)';

CREATE DOMAIN public.ty_le AS numeric(5,2)
    CONSTRAINT ty_le_hop_le CHECK (VALUE >= 0 AND VALUE <= 100);

CREATE DOMAIN public.ma_so_thue AS varchar(14)
    CHECK (VALUE::text ~ '^[0-9]{10}(-[0-9]{3})?$');
COMMENT ON DOMAIN public.ma_so_thue IS 'Mã số thuế doanh nghiệp (10 hoặc 13 số)';

CREATE TYPE public.loai_chung_tu AS ENUM ('PT', 'PC', 'BN', 'BC', 'NK', 'XK', 'HD', 'BT');
COMMENT ON TYPE public.loai_chung_tu IS 'Loại chứng từ: phiếu thu, phiếu chi, báo nợ, báo có, nhập kho, xuất kho, hóa đơn, bút toán';

CREATE TYPE public.dia_chi AS (
    so_nha varchar(50),
    phuong_xa varchar(100),
    quan_huyen varchar(100),
    tinh_thanh varchar(100)
);
COMMENT ON TYPE public.dia_chi IS 'Địa chỉ hành chính';

-- Chuyển mã và toán tử dùng cho dữ liệu nhập từ phần mềm cũ

CREATE CONVERSION public.qav_latin1_utf8 FOR 'LATIN1' TO 'UTF8' FROM iso8859_1_to_utf8;
COMMENT ON CONVERSION public.qav_latin1_utf8 IS 'Chuyển dữ liệu Latin-1 của QAV cũ sang UTF-8';

CREATE FUNCTION public.ma_tk_thuoc(con text, cha text) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT
    AS $$ SELECT left(con, length(cha)) = cha $$;
COMMENT ON FUNCTION public.ma_tk_thuoc(text, text) IS 'Tài khoản con thuộc tài khoản cha';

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

-- Số chứng từ dùng chung cho mọi loại chứng từ
CREATE SEQUENCE public.so_chung_tu_seq AS bigint START WITH 1000 INCREMENT BY 1 CACHE 10;
COMMENT ON SEQUENCE public.so_chung_tu_seq IS 'Số thứ tự chứng từ dùng chung';

CREATE SEQUENCE ketoan.so_but_toan_seq AS bigint
    START WITH 5000000000 INCREMENT BY 5 MINVALUE 5000000000 MAXVALUE 9000000000000 CYCLE;

-- Danh mục

CREATE TABLE public.ky_ke_toan (
    nam smallint NOT NULL,
    thang smallint NOT NULL,
    da_khoa boolean DEFAULT false NOT NULL,
    ngay_khoa timestamp without time zone,
    CONSTRAINT ky_ke_toan_pkey PRIMARY KEY (nam, thang),
    CONSTRAINT ky_ke_toan_thang_check CHECK (thang >= 1 AND thang <= 12)
);
COMMENT ON TABLE public.ky_ke_toan IS 'Kỳ kế toán (tháng)';
COMMENT ON COLUMN public.ky_ke_toan.da_khoa IS 'Kỳ đã khóa sổ';

CREATE TABLE public.tai_khoan (
    ma_tk public.ma_tk NOT NULL,
    ten_tk varchar(200) NOT NULL,
    ten_tk_en varchar(200),
    cap smallint DEFAULT 1 NOT NULL,
    tk_cha public.ma_tk,
    tinh_chat character(1) DEFAULT 'N'::bpchar NOT NULL,
    theo_doi_cong_no boolean DEFAULT false NOT NULL,
    ngay_tao timestamp without time zone DEFAULT now(),
    CONSTRAINT tai_khoan_pkey PRIMARY KEY (ma_tk),
    CONSTRAINT tai_khoan_tinh_chat_check CHECK (tinh_chat = ANY (ARRAY['N'::bpchar, 'C'::bpchar, 'L'::bpchar])),
    CONSTRAINT fk_tai_khoan_cha FOREIGN KEY (tk_cha) REFERENCES public.tai_khoan (ma_tk) ON UPDATE CASCADE
);
COMMENT ON TABLE public.tai_khoan IS 'Hệ thống tài khoản (Thông tư 200)';
COMMENT ON COLUMN public.tai_khoan.tinh_chat IS 'N: dư nợ, C: dư có, L: lưỡng tính';

CREATE TABLE public.khach_hang (
    id serial NOT NULL,
    ma_kh varchar(20) NOT NULL,
    ten_kh varchar(200) NOT NULL,
    ma_so_thue public.ma_so_thue,
    dia_chi public.dia_chi,
    dien_thoai varchar(30),
    email varchar(120),
    han_muc_no numeric(18,2) DEFAULT 0 NOT NULL,
    ghi_chu text,
    CONSTRAINT khach_hang_pkey PRIMARY KEY (id),
    CONSTRAINT khach_hang_ma_kh_key UNIQUE (ma_kh)
);
COMMENT ON TABLE public.khach_hang IS 'Khách hàng';
COMMENT ON COLUMN public.khach_hang.han_muc_no IS 'Hạn mức công nợ tối đa';

CREATE TABLE public.nha_cung_cap (
    id bigserial NOT NULL,
    ma_ncc varchar(20) NOT NULL,
    ten_ncc varchar(200) NOT NULL,
    ma_so_thue public.ma_so_thue,
    dia_chi public.dia_chi,
    so_tai_khoan_nh varchar(40),
    ngan_hang varchar(120),
    CONSTRAINT nha_cung_cap_pkey PRIMARY KEY (id),
    CONSTRAINT nha_cung_cap_ma_ncc_key UNIQUE (ma_ncc)
);
COMMENT ON TABLE public.nha_cung_cap IS 'Nhà cung cấp';

CREATE TABLE public.kho (
    ma_kho varchar(10) NOT NULL,
    ten_kho varchar(100) NOT NULL,
    thu_kho varchar(100),
    CONSTRAINT kho_pkey PRIMARY KEY (ma_kho)
);
COMMENT ON TABLE public.kho IS 'Kho hàng';

CREATE TABLE public.vat_tu (
    ma_vt varchar(20) NOT NULL,
    ten_vt varchar(200) NOT NULL,
    don_vi_tinh varchar(20) DEFAULT 'cái'::character varying NOT NULL,
    loai character(1) DEFAULT 'H'::bpchar NOT NULL,
    gia_von numeric(18,4) DEFAULT 0,
    thue_suat public.ty_le DEFAULT 10,
    nhan text[],
    ngung_theo_doi boolean DEFAULT false NOT NULL,
    CONSTRAINT vat_tu_pkey PRIMARY KEY (ma_vt),
    CONSTRAINT vat_tu_loai_check CHECK (loai = ANY (ARRAY['H'::bpchar, 'V'::bpchar, 'D'::bpchar]))
);
COMMENT ON TABLE public.vat_tu IS 'Vật tư, hàng hóa, dịch vụ';
COMMENT ON COLUMN public.vat_tu.loai IS 'H: hàng hóa, V: vật tư, D: dịch vụ';

CREATE TABLE public.ton_kho (
    ma_kho varchar(10) NOT NULL,
    ma_vt varchar(20) NOT NULL,
    so_luong numeric(18,3) DEFAULT 0 NOT NULL,
    gia_tri numeric(18,2) DEFAULT 0 NOT NULL,
    CONSTRAINT ton_kho_pkey PRIMARY KEY (ma_kho, ma_vt),
    CONSTRAINT ton_kho_ma_kho_fkey FOREIGN KEY (ma_kho) REFERENCES public.kho (ma_kho) ON DELETE CASCADE,
    CONSTRAINT ton_kho_ma_vt_fkey FOREIGN KEY (ma_vt) REFERENCES public.vat_tu (ma_vt) ON DELETE RESTRICT
);
COMMENT ON TABLE public.ton_kho IS 'Tồn kho theo kho và vật tư';

-- Chứng từ

CREATE TABLE public.chung_tu (
    id bigint DEFAULT nextval('public.so_chung_tu_seq'::regclass) NOT NULL,
    loai public.loai_chung_tu NOT NULL,
    so_ct varchar(20) NOT NULL,
    ngay_ct date NOT NULL,
    nam smallint NOT NULL,
    thang smallint NOT NULL,
    khach_hang_id integer,
    nha_cung_cap_id bigint,
    dien_giai text,
    tong_tien public.so_tien,
    da_ghi_so boolean DEFAULT false NOT NULL,
    nguoi_tao varchar(50) DEFAULT CURRENT_USER,
    ngay_tao timestamp with time zone DEFAULT CURRENT_TIMESTAMP,
    CONSTRAINT chung_tu_pkey PRIMARY KEY (id),
    CONSTRAINT chung_tu_loai_so_ct_key UNIQUE (loai, so_ct),
    CONSTRAINT chung_tu_ky_fkey FOREIGN KEY (nam, thang) REFERENCES public.ky_ke_toan (nam, thang),
    CONSTRAINT chung_tu_khach_hang_id_fkey FOREIGN KEY (khach_hang_id) REFERENCES public.khach_hang (id) ON DELETE SET NULL,
    CONSTRAINT chung_tu_nha_cung_cap_id_fkey FOREIGN KEY (nha_cung_cap_id) REFERENCES public.nha_cung_cap (id) MATCH FULL
);
COMMENT ON TABLE public.chung_tu IS 'Chứng từ kế toán';
COMMENT ON COLUMN public.chung_tu.id IS 'Số thứ tự lấy từ dãy số dùng chung';

CREATE TABLE public.chung_tu_ct (
    id bigserial NOT NULL,
    chung_tu_id bigint NOT NULL,
    stt integer NOT NULL,
    tk_no public.ma_tk NOT NULL,
    tk_co public.ma_tk NOT NULL,
    so_tien numeric(18,2) NOT NULL,
    ma_vt varchar(20),
    so_luong numeric(18,3),
    dien_giai varchar(500),
    CONSTRAINT chung_tu_ct_pkey PRIMARY KEY (id),
    CONSTRAINT chung_tu_ct_so_tien_check CHECK (so_tien <> 0::numeric),
    CONSTRAINT chung_tu_ct_chung_tu_id_fkey FOREIGN KEY (chung_tu_id) REFERENCES public.chung_tu (id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED,
    CONSTRAINT chung_tu_ct_tk_no_fkey FOREIGN KEY (tk_no) REFERENCES public.tai_khoan (ma_tk),
    CONSTRAINT chung_tu_ct_tk_co_fkey FOREIGN KEY (tk_co) REFERENCES public.tai_khoan (ma_tk),
    CONSTRAINT chung_tu_ct_ma_vt_fkey FOREIGN KEY (ma_vt) REFERENCES public.vat_tu (ma_vt)
);
COMMENT ON TABLE public.chung_tu_ct IS 'Định khoản chi tiết của chứng từ';

CREATE TABLE public.hoa_don_vat (
    id serial NOT NULL,
    chung_tu_id bigint,
    ky_hieu varchar(10) NOT NULL,
    so_hd varchar(20) NOT NULL,
    ngay_hd date NOT NULL,
    ma_so_thue public.ma_so_thue,
    ten_don_vi varchar(200),
    tien_hang numeric(18,2) DEFAULT 0 NOT NULL,
    thue_suat public.ty_le DEFAULT 10 NOT NULL,
    tien_thue numeric(18,2) DEFAULT 0 NOT NULL,
    dau_vao boolean NOT NULL,
    CONSTRAINT hoa_don_vat_pkey PRIMARY KEY (id),
    CONSTRAINT hoa_don_vat_ky_hieu_so_hd_key UNIQUE (ky_hieu, so_hd, dau_vao),
    CONSTRAINT hoa_don_vat_check CHECK (tien_thue <= tien_hang),
    CONSTRAINT hoa_don_vat_chung_tu_id_fkey FOREIGN KEY (chung_tu_id) REFERENCES public.chung_tu (id) ON DELETE SET NULL
);
COMMENT ON TABLE public.hoa_don_vat IS 'Hóa đơn giá trị gia tăng đầu vào và đầu ra';

CREATE TABLE public.nguoi_dung (
    ten_dang_nhap varchar(50) NOT NULL,
    ho_ten varchar(100) NOT NULL,
    mat_khau_bam varchar(128),
    quyen smallint DEFAULT 1 NOT NULL,
    kich_hoat boolean DEFAULT true NOT NULL,
    lan_dang_nhap_cuoi timestamp with time zone,
    CONSTRAINT nguoi_dung_pkey PRIMARY KEY (ten_dang_nhap),
    CONSTRAINT nguoi_dung_quyen_check CHECK (quyen >= 0 AND quyen <= 9)
);
COMMENT ON TABLE public.nguoi_dung IS 'Người sử dụng phần mềm';
COMMENT ON COLUMN public.nguoi_dung.mat_khau_bam IS 'Mật khẩu đã băm, không bao giờ lưu bản rõ';

CREATE TABLE ketoan."SoCai" (
    "Id" bigint DEFAULT nextval('ketoan.so_but_toan_seq'::regclass) NOT NULL,
    ma_tk public.ma_tk NOT NULL,
    nam smallint NOT NULL,
    thang smallint NOT NULL,
    "Phát sinh nợ" numeric(18,2) DEFAULT 0 NOT NULL,
    "Phát sinh có" numeric(18,2) DEFAULT 0 NOT NULL,
    CONSTRAINT "SoCai_pkey" PRIMARY KEY ("Id"),
    CONSTRAINT "SoCai_ma_tk_fkey" FOREIGN KEY (ma_tk) REFERENCES public.tai_khoan (ma_tk)
);
COMMENT ON TABLE ketoan."SoCai" IS 'Sổ cái tổng hợp theo kỳ';

-- Chỉ mục

CREATE INDEX chung_tu_ngay_ct_idx ON public.chung_tu USING btree (ngay_ct);
CREATE INDEX chung_tu_chua_ghi_so_idx ON public.chung_tu USING btree (ngay_ct DESC NULLS LAST) WHERE (NOT da_ghi_so);
CREATE INDEX chung_tu_ct_chung_tu_id_idx ON public.chung_tu_ct USING btree (chung_tu_id, stt) INCLUDE (so_tien);
CREATE INDEX khach_hang_ten_lower_idx ON public.khach_hang USING btree (lower((ten_kh)::text));
CREATE INDEX khach_hang_ten_trgm_idx ON public.khach_hang USING gin (ten_kh public.gin_trgm_ops);
CREATE INDEX vat_tu_ten_vt_idx ON public.vat_tu USING btree (ten_vt text_pattern_ops);
CREATE INDEX vat_tu_ma_vt_hash_idx ON public.vat_tu USING hash (ma_vt);
CREATE INDEX vat_tu_nhan_idx ON public.vat_tu USING gin (nhan);
CREATE UNIQUE INDEX hoa_don_vat_so_hd_dau_ra_idx ON public.hoa_don_vat USING btree (so_hd) WHERE dau_vao = false;
CREATE INDEX "SoCai_ky_idx" ON ketoan."SoCai" USING btree (nam, thang, ma_tk);
COMMENT ON INDEX public.chung_tu_chua_ghi_so_idx IS 'Chứng từ chưa ghi sổ, mới nhất trước';

-- View

CREATE VIEW public.v_so_du_tai_khoan AS
 SELECT tk.ma_tk,
    tk.ten_tk,
    COALESCE(sum(ct.so_tien) FILTER (WHERE ct.tk_no::text = tk.ma_tk::text), 0::numeric) AS phat_sinh_no,
    COALESCE(sum(ct.so_tien) FILTER (WHERE ct.tk_co::text = tk.ma_tk::text), 0::numeric) AS phat_sinh_co
   FROM public.tai_khoan tk
     LEFT JOIN public.chung_tu_ct ct ON ct.tk_no::text = tk.ma_tk::text OR ct.tk_co::text = tk.ma_tk::text
  GROUP BY tk.ma_tk, tk.ten_tk;
COMMENT ON VIEW public.v_so_du_tai_khoan IS 'Số phát sinh nợ, có theo tài khoản';

CREATE VIEW public.v_cong_no_khach_hang AS
 WITH phat_sinh AS (
         SELECT c.khach_hang_id,
            sum(c.tong_tien) AS so_tien
           FROM public.chung_tu c
          WHERE c.khach_hang_id IS NOT NULL AND c.loai = ANY (ARRAY['HD'::public.loai_chung_tu, 'BT'::public.loai_chung_tu])
          GROUP BY c.khach_hang_id
        ), da_thu AS (
         SELECT c.khach_hang_id,
            sum(c.tong_tien) AS so_tien
           FROM public.chung_tu c
          WHERE c.khach_hang_id IS NOT NULL AND c.loai = ANY (ARRAY['PT'::public.loai_chung_tu, 'BC'::public.loai_chung_tu])
          GROUP BY c.khach_hang_id
        )
 SELECT kh.id,
    kh.ma_kh,
    kh.ten_kh,
    COALESCE(ps.so_tien, 0::numeric) - COALESCE(dt.so_tien, 0::numeric) AS con_no,
    rank() OVER (ORDER BY (COALESCE(ps.so_tien, 0::numeric) - COALESCE(dt.so_tien, 0::numeric)) DESC) AS xep_hang
   FROM public.khach_hang kh
     LEFT JOIN phat_sinh ps ON ps.khach_hang_id = kh.id
     LEFT JOIN da_thu dt ON dt.khach_hang_id = kh.id;
COMMENT ON VIEW public.v_cong_no_khach_hang IS 'Công nợ phải thu theo khách hàng';

CREATE VIEW public.v_doi_tac AS
 SELECT 'KH'::text AS loai,
    khach_hang.ma_kh AS ma,
    khach_hang.ten_kh AS ten,
    khach_hang.ma_so_thue
   FROM public.khach_hang
UNION ALL
 SELECT 'NCC'::text AS loai,
    nha_cung_cap.ma_ncc AS ma,
    nha_cung_cap.ten_ncc AS ten,
    nha_cung_cap.ma_so_thue
   FROM public.nha_cung_cap;
COMMENT ON VIEW public.v_doi_tac IS 'Khách hàng và nhà cung cấp';

CREATE VIEW baocao.v_bang_can_doi AS
 SELECT v.ma_tk,
    v.ten_tk,
    v.phat_sinh_no - v.phat_sinh_co AS so_du
   FROM public.v_so_du_tai_khoan v
     JOIN public.tai_khoan tk ON tk.ma_tk::text = v.ma_tk::text
  WHERE tk.cap = 1;
COMMENT ON VIEW baocao.v_bang_can_doi IS 'Bảng cân đối số phát sinh cấp 1';

CREATE VIEW baocao.v_ton_kho AS
 SELECT k.ten_kho,
    vt.ma_vt,
    vt.ten_vt,
    tk.so_luong,
    tk.gia_tri
   FROM public.ton_kho tk
     JOIN public.kho k ON k.ma_kho::text = tk.ma_kho::text
     JOIN public.vat_tu vt ON vt.ma_vt::text = tk.ma_vt::text
  WHERE tk.so_luong <> 0::numeric;
COMMENT ON VIEW baocao.v_ton_kho IS 'Tồn kho hiện tại';

-- Dữ liệu danh mục ban đầu

INSERT INTO public.tai_khoan (ma_tk, ten_tk, ten_tk_en, cap, tk_cha, tinh_chat, theo_doi_cong_no) VALUES
    ('111', 'Tiền mặt', 'Cash on hand', 1, NULL, 'N', false),
    ('1111', 'Tiền Việt Nam', 'Vietnam dong', 2, '111', 'N', false),
    ('112', 'Tiền gửi ngân hàng', 'Cash in bank', 1, NULL, 'N', false),
    ('131', 'Phải thu của khách hàng', 'Receivables', 1, NULL, 'L', true),
    ('133', 'Thuế GTGT được khấu trừ', 'Deductible VAT', 1, NULL, 'N', false),
    ('156', 'Hàng hóa', 'Merchandise', 1, NULL, 'N', false),
    ('331', 'Phải trả cho người bán', 'Payables', 1, NULL, 'L', true),
    ('3331', 'Thuế GTGT phải nộp', 'VAT payable', 2, NULL, 'C', false),
    ('511', 'Doanh thu bán hàng và cung cấp dịch vụ', 'Revenue', 1, NULL, 'C', false),
    ('632', 'Giá vốn hàng bán', 'Cost of goods sold', 1, NULL, 'N', false),
    ('642', 'Chi phí quản lý doanh nghiệp', 'Administrative expenses', 1, NULL, 'N', false);

INSERT INTO public.kho (ma_kho, ten_kho, thu_kho) VALUES ('KC', 'Kho chính', NULL);
